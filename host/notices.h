// Files the player keeps that failed, told to the player: a file (the high scores, the settings, the
// career and the console game of Original Mode) that could not be written, or could not be read and was
// put aside, is named once, with the reason, when the game may be interrupted (at the next pause, in
// Original Mode's menus or at the end), never in the middle of a race.
#pragma once

// Records a failed save of `what` ("your high scores") to path for the reason given; a file already
// recorded as not saved is not recorded again.
void host_save_failed(const char* what, const char* path, const char* reason);
// Records a file that could not be read for the reason given: kept names where it was moved aside, or
// is null when it could not be moved (for the reason why_not), and then nothing is written over it. A
// file already recorded as unreadable is not recorded again.
void host_read_failed(const char* what, const char* path, const char* reason, const char* kept,
                      const char* why_not);
// The message for the next failure not yet told, or null; each is handed out once.
const char* host_save_notice(void);
