// Who plays each sound command: every command the arcade's sound program reads passes through here to
// the MP3 player and, with the console soundtrack on, to the console driver; race music is held back
// until the race has begun; while the live console game runs, its songs become previews of the matching
// arcade songs when the console soundtrack is off.
#include "board.h"
#include "music.h"
#include "nd_state.h"
#include "novadeck/nd_capture.h"
#include "novadeck/nd_sound.h"
#include "original.h"

int cfg_music;
int pv_mode;
int pv_q[4];
int pv_qn;
int snd_pending = -1;
int snd_pending_f;

namespace {

constexpr int kQueue = 4;
constexpr int kArcadeStop = 0x00;
constexpr int kPreviewBusy = 0x80;    // the arcade sound program's "no command"
constexpr int kConsoleStop = 0xB0;
constexpr int kConsoleQuiet = 0xB1;

// The four music-select songs: arcade command and the console driver's command for the same song.
struct SongPair {
    int arcade;
    int console;
};
constexpr SongPair kSongs[4] = {{0x9D, 0x82}, {0x82, 0x84}, {0x96, 0x83}, {0x81, 0x85}};

bool is_stop(int c) { return c == 0x00 || c == 0x83 || c == 0x8E || c == 0x92 || c == 0x9E || c == 0x9F; }

bool is_race_music(int c) {
    for (const SongPair& s : kSongs)
        if (s.arcade == c) return true;
    return false;
}

int console_command(int c) {
    if (is_stop(c)) return kConsoleStop;
    for (const SongPair& s : kSongs)
        if (s.arcade == c) return s.console;
    return 0;
}

int arcade_song(int console) {
    for (const SongPair& s : kSongs)
        if (s.console == console) return s.arcade;
    return 0;
}

bool plays_console_music(void) {
    return cfg_music && (phase == kPhaseArcade || phase == kPhaseLaunch || phase == kPhaseRace);
}

void queue(int command) {
    if (pv_qn < kQueue) pv_q[pv_qn++] = command;
}

bool live_running(void) { return cfg_enh && nd_live && phase == kPhaseLive && !live_resolve; }

}  // namespace

void nd_end_preview(void) {
    if (pv_mode == 2) vrc_music_stop();
    if (pv_mode == 1) queue(kArcadeStop);
    pv_mode = 0;
}

void vrc_nd_music_command(int command) {
    const int c = command & 0xFF;
    if (plays_console_music())
        if (const int console = console_command(c)) ndsnd_command(console);
}

void nd_play_command(int command) {
    vrc_nd_music_command(command);
    vrc_music_on_command(static_cast<unsigned>(command & 0xFF));
}

int vrc_nd_route_sound(int command) {
    if (pv_qn) {
        const int first = pv_q[0];
        for (int i = 1; i < pv_qn; ++i) pv_q[i - 1] = pv_q[i];
        --pv_qn;
        return first & 0xFF;
    }
    if (pv_mode == 1) return kPreviewBusy;
    const int c = command & 0xFF;
    if (cfg_enh && (phase == kPhaseLaunch || phase == kPhaseRace)) {
        if (is_stop(c)) return c;
        if (is_race_music(c)) {
            if (!racing) {
                snd_pending = c;
                snd_pending_f = vrc_frame_no;
                return c;
            }
            snd_pending = -1;
        }
    }
    nd_play_command(c);
    return c;
}

int nd_command_hook(int command) {
    const int c = command & 0xFF;
    const bool running = live_running();
    if (running && c >= 0x82 && c <= 0x85 && !cfg_music) {
        const int a = arcade_song(c);
        if (pv_mode == 2) vrc_music_stop();
        vrc_music_on_command(static_cast<unsigned>(a));
        if (vrc_music_current_track() >= 0) {
            pv_mode = 2;
        } else {
            pv_mode = 1;
            queue(a);
        }
        return kConsoleQuiet;
    }
    const bool music = (c >= 0x81 && c <= 0x8A) || c == kConsoleStop || c == kConsoleQuiet;
    if (pv_mode && (!running || music)) nd_end_preview();
    return c;
}

void vrc_nd_set_music(int on) {
    cfg_music = on && ndgfx && ndgfx->rom && ndsnd_boot(ndgfx->rom, ndgfx->rom_size) ? 1 : 0;
}

int vrc_nd_music_active(void) { return cfg_music; }

// While a finished race is handed back the console game runs ahead of its sound, which waits: the
// console then finds its sound driver as it left it, however many host frames the hand-back takes.
int vrc_nd_audio_mode(void) {
    if (cfg_enh && nd_live && phase == kPhaseLive && !live_resolve && ndsnd_ready()) return 2;
    return cfg_music ? 1 : 0;
}

int vrc_nd_preview(void) { return pv_mode; }

int vrc_nd_hold_music(void) { return cfg_enh && (phase == kPhaseLaunch || phase == kPhaseRace); }

// The arcade's own sound is silenced behind the mode's screens and, in the live game, behind the
// arcade's launch screens until the race has begun.
int nd_mute(void) {
    if (!cfg_enh) return 0;
    if (phase != kPhaseArcade && phase != kPhaseLaunch && phase != kPhaseRace) return 1;
    if (!nd_live || phase == kPhaseArcade) return 0;
    if (phase == kPhaseLaunch) return 1;
    if (racing) return 0;
    if (vrc_frame_no - vrc_menu_last_frame < 3) return 1;
    const int gs = game_state();
    return gs == 1 || gs == 2 ? 0 : 1;
}
