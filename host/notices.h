// Saves that failed, told to the player: a file the player keeps (the high scores, the settings) that
// could not be written is named once, with the reason, when the game may be interrupted (at the next
// pause or at the end), never in the middle of a race.
#pragma once

// Records a failed save of `what` ("your high scores") to path for the reason given; a file already
// recorded is not recorded again.
void host_save_failed(const char* what, const char* path, const char* reason);
// The message for the next failed save not yet told, or null; each is handed out once.
const char* host_save_notice(void);
