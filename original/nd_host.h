// Original Mode as the host calls it: configuration at start-up and after resets, the per-frame
// requests the main loop acts on, and the development keys.
#pragma once

// How Original Mode tells the player of a file of theirs (the career, the console game) that it could
// not write, or could not read and put aside; the host shows them when the game may be interrupted.
// Until the host installs the table the log alone has them.
struct NdNotices {
    void (*save_failed)(const char* what, const char* path, const char* reason);
    // kept: where the file was moved aside, or null when it could not be moved (for the reason why_not).
    void (*read_failed)(const char* what, const char* path, const char* reason, const char* kept,
                        const char* why_not);
};
extern const NdNotices* vrc_nd_notices;

// Where the career is saved. 1, or 0 with the reason in message when the path is empty or longer than
// the mode keeps (the previous path then stays).
int vrc_nd_set_save_path(const char* path, char* message, int message_size);
// Original Mode and the console-style steering on or off; also the mode's reset to the arcade title.
void vrc_nd_configure(int enhancements, int console_steering);
// Why the mode's races cannot start in this program (the arcade's hooked routines they wait for do
// not run), or null when they can. The mode select then shows ORIGINAL MODE dimmed, with these words
// under it, and does not take it. Kept across resets; the text must stay valid.
void vrc_nd_set_unavailable(const char* why);
void vrc_nd_dev_race(int race);   // development race 1..7, anything else off
int vrc_nd_dev_race_get(void);
void vrc_nd_set_music(int on);
int vrc_nd_music_active(void);
int vrc_nd_overlay_active(void);
int vrc_nd_exit_requested(void);
int vrc_nd_reset_requested(void);  // 0 none, 1 reset to the title, 2 board reset keeping the mode's phase
void vrc_nd_before_reset(void);
void vrc_nd_cheat_money(void);
void vrc_nd_cheat_upgrade(void);
