// The sound routing: which command reaches the MP3 player, the console driver and the arcade's sound
// program by phase and switches; previews of the live game's songs; muting and the audio mode.
#include <gtest/gtest.h>

#include <vector>

#include "music.h"
#include "music_seam.h"
#include "nd_host.h"
#include "nd_state.h"
#include "original.h"
#include "support.h"

namespace {

// Each test boots idle, resets the mode and loads four 0.1 s tracks as rows 0 to 3; TearDown
// unloads them, so every test starts with the same set.
class Route : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(boot_idle_board());
        reset_mode(1, 0, test_file(".sav"));
        const std::vector<int16_t> pcm(4800, 100);
        for (int row = 0; row < 4; ++row) ASSERT_TRUE(vrc_music_test_inject(row, pcm.data(), pcm.size(), 1, 48000));
    }
    void TearDown() override { vrc_music_unload(); }
    // The live game is running and no race is waiting to be handed back, which is the state that
    // previews need.
    static void live_game() {
        nd_live = 1;
        phase = kPhaseLive;
        live_resolve = 0;
    }
};

TEST_F(Route, ArcadeCommandsByPhaseAndSwitches) {
    constexpr int kOld = 0x55;  // a command held earlier, to see which rows hold, clear or keep it
    // Per row: enhancement switch, phase, racing flag and music switch; the command; what the
    // arcade's sound program receives; the commands sent to the console driver; the track playing
    // afterwards; and the held command.
    struct Case {
        int enh, ph, race, music, command;
        int result;
        std::vector<int> console;
        int track;    // playing afterwards; track 1 plays before
        int pending;  // held race music afterwards
    } cases[] = {
        {0, kPhaseArcade, 0, 0, 0x9D, 0x9D, {}, 0, kOld},    {0, kPhaseArcade, 0, 0, 0x83, 0x83, {}, -1, kOld},
        {0, kPhaseArcade, 0, 0, 0x10, 0x10, {}, 1, kOld},    {0, kPhaseLaunch, 0, 0, 0x96, 0x96, {}, 2, kOld},
        {1, kPhaseArcade, 0, 1, 0x81, 0x81, {0x85}, 3, kOld}, {1, kPhaseArcade, 0, 1, 0x9E, 0x9E, {0xB0}, -1, kOld},
        {1, kPhaseArcade, 0, 1, 0x182, 0x82, {0x84}, 1, kOld}, {1, kPhaseArcade, 0, 1, 0x10, 0x10, {}, 1, kOld},
        {1, kPhaseCommand, 0, 1, 0x81, 0x81, {}, 3, kOld},   {1, kPhaseLive, 0, 1, 0x9D, 0x9D, {}, 0, kOld},
        {1, kPhaseLaunch, 0, 1, 0x96, 0x96, {}, 1, 0x96},    {1, kPhaseLaunch, 0, 1, 0x92, 0x92, {}, 1, kOld},
        {1, kPhaseRace, 1, 1, 0x00, 0x00, {}, 1, kOld},      {1, kPhaseRace, 1, 1, 0x96, 0x96, {0x83}, 2, -1},
        {1, kPhaseRace, 0, 0, 0x9D, 0x9D, {}, 1, 0x9D},      {1, kPhaseLaunch, 0, 1, 0x10, 0x10, {}, 1, kOld},
    };
    for (const Case& c : cases) {
        cfg_enh = c.enh;
        phase = c.ph;
        racing = static_cast<uint8_t>(c.race);
        cfg_music = c.music;
        snd_pending = kOld;
        nd_fake.commands.clear();
        // 0x82 starts track 1 before each row, so the track afterwards shows whether the command
        // started, stopped or left the music. In the 0x182 row only the low byte, 0x82, reaches
        // the arcade.
        vrc_music_on_command(0x82);
        EXPECT_EQ(vrc_nd_route_sound(c.command), c.result) << std::hex << c.command << " in phase " << c.ph;
        EXPECT_EQ(nd_fake.commands, c.console) << std::hex << c.command << " in phase " << c.ph;
        EXPECT_EQ(vrc_music_current_track(), c.track) << std::hex << c.command << " in phase " << c.ph;
        EXPECT_EQ(snd_pending, c.pending) << std::hex << c.command << " in phase " << c.ph;
    }
    // The console step alone, and the hold query.
    cfg_enh = 1;
    phase = kPhaseArcade;
    cfg_music = 1;
    nd_fake.commands.clear();
    vrc_music_stop();
    // With the player stopped, 0x9D sends 0x82 to the console driver and starts no track.
    vrc_nd_music_command(0x9D);
    EXPECT_EQ(nd_fake.commands, std::vector<int>{0x82});
    EXPECT_EQ(vrc_music_current_track(), -1);
    EXPECT_EQ(vrc_nd_hold_music(), 0);
    // Of the two phases tried, only the race phase holds music.
    phase = kPhaseRace;
    EXPECT_EQ(vrc_nd_hold_music(), 1);
}

TEST_F(Route, TheLiveGamesSongsPreviewTheArcadeSongsOnTheSoundtrack) {
    live_game();
    // A console song reaching the driver becomes 0xB1 there and is previewed as an arcade song
    // instead: 0x84 plays track 1 with preview 2.
    EXPECT_EQ(nd_command_hook(0x84), 0xB1) << "the console driver gets a stop in place of the song";
    EXPECT_EQ(vrc_music_current_track(), 1);
    EXPECT_EQ(vrc_nd_preview(), 2);
    EXPECT_EQ(vrc_nd_route_sound(0x10), 0x10) << "the arcade's own commands still pass";
    EXPECT_EQ(nd_command_hook(0x85), 0xB1);
    EXPECT_EQ(vrc_music_current_track(), 3) << "the next song stops the track and previews 0x81";
    EXPECT_EQ(nd_command_hook(0x20), 0x20);
    EXPECT_EQ(vrc_music_current_track(), 3) << "an effect leaves the preview";
    // 0xB0 stops both the preview and the track.
    EXPECT_EQ(nd_command_hook(0xB0), 0xB0);
    EXPECT_EQ(vrc_music_current_track(), -1);
    EXPECT_EQ(vrc_nd_preview(), 0);
    // With the console soundtrack switched on, songs pass unchanged and no preview starts.
    cfg_music = 1;
    EXPECT_EQ(nd_command_hook(0x84), 0x84) << "with the console soundtrack the console plays its own song";
    EXPECT_EQ(vrc_nd_preview(), 0);
}

TEST_F(Route, WithoutTracksTheArcadeSoundProgramPlaysThePreview) {
    // With no tracks loaded, the arcade's sound program plays the preview through
    // vrc_nd_route_sound. The queued song comes first, then 0x80 for as long as it plays, whatever
    // command is offered.
    vrc_music_unload();
    live_game();
    EXPECT_EQ(nd_command_hook(0x84), 0xB1);
    EXPECT_EQ(vrc_nd_preview(), 1);
    EXPECT_EQ(vrc_nd_route_sound(0x9D), 0x82) << "the queued song first, the latch not looked at";
    EXPECT_EQ(vrc_nd_route_sound(0x9D), 0x80);
    EXPECT_EQ(vrc_nd_route_sound(0x00), 0x80) << "nothing else while the preview plays";
    // 0xB1 ends the preview: one 0x00 follows, and after that commands pass again.
    EXPECT_EQ(nd_command_hook(0xB1), 0xB1);
    EXPECT_EQ(vrc_nd_route_sound(0x9D), 0x00) << "the preview's end stops the arcade's song";
    EXPECT_EQ(vrc_nd_route_sound(0x9D), 0x9D);

    // After five songs in a row, five commands through the route come out as the listed sequence,
    // ending in the 0x80 that repeats while a preview plays.
    for (int song : {0x82, 0x83, 0x84, 0x85, 0x82}) nd_command_hook(song);
    for (int expected : {0x9D, 0x96, 0x82, 0x81, 0x80}) EXPECT_EQ(vrc_nd_route_sound(0x11), expected);
    live_resolve = 1;  // the live game is not running while a race waits to be handed back
    EXPECT_EQ(nd_command_hook(0x30), 0x30);
    EXPECT_EQ(vrc_nd_preview(), 0);
    // Once the game is no longer running, the preview ends and one 0x00 stops the arcade's song.
    EXPECT_EQ(vrc_nd_route_sound(0x11), 0x00);
    EXPECT_EQ(nd_command_hook(0x84), 0x84) << "no preview while not running";
}

TEST_F(Route, MuteAndAudioMode) {
    struct Case {
        // Per row: enhancement switch, live game, phase, racing flag, whether the menu runs, the
        // word put at sub 0x060000, and the expected mute.
        int enh, live, ph, race, menu_on, gs;
        int mute;
    } cases[] = {
        {0, 0, kPhaseCommand, 0, 0, 0, 0}, {1, 0, kPhaseCommand, 0, 0, 0, 1}, {1, 0, kPhaseModeSelect, 0, 0, 0, 1},
        {1, 0, kPhaseResult, 0, 0, 0, 1},  {1, 1, kPhaseLive, 0, 0, 0, 1},    {1, 1, kPhaseRunOff, 0, 0, 2, 1},
        {1, 0, kPhaseArcade, 0, 0, 0, 0},  {1, 0, kPhaseLaunch, 0, 1, 0, 0},  {1, 0, kPhaseRace, 0, 0, 0, 0},
        {1, 1, kPhaseArcade, 0, 0, 0, 0},  {1, 1, kPhaseLaunch, 0, 0, 2, 1},  {1, 1, kPhaseRace, 1, 1, 0, 0},
        {1, 1, kPhaseRace, 0, 1, 2, 1},    {1, 1, kPhaseRace, 0, 0, 1, 0},    {1, 1, kPhaseRace, 0, 0, 2, 0},
        {1, 1, kPhaseRace, 0, 0, 0, 1},    {1, 1, kPhaseRace, 0, 0, 3, 1},
    };
    for (const Case& c : cases) {
        cfg_enh = c.enh;
        nd_live = c.live;
        phase = c.ph;
        racing = static_cast<uint8_t>(c.race);
        menu_ran(c.menu_on);
        put_sub16(0x060000, static_cast<uint16_t>(c.gs));
        EXPECT_EQ(nd_mute(), c.mute) << "enh " << c.enh << " live " << c.live << " phase " << c.ph << " gs " << c.gs;
    }
    // Across these rows the mode is 2 only in the live phase of a live game with the console
    // driver ready; otherwise it is 1 with the music switch on and 0 with it off.
    struct Mode {
        int live, ph, ready, music;
        int mode;
    } modes[] = {{1, kPhaseLive, 1, 0, 2}, {1, kPhaseLive, 1, 1, 2}, {1, kPhaseLive, 0, 1, 1}, {0, kPhaseLive, 1, 1, 1},
                 {1, kPhaseRace, 1, 1, 1}, {1, kPhaseRace, 1, 0, 0}, {0, kPhaseArcade, 0, 0, 0}};
    cfg_enh = 1;
    for (const Mode& m : modes) {
        nd_live = m.live;
        phase = m.ph;
        nd_fake.sound_ready = m.ready;
        cfg_music = m.music;
        EXPECT_EQ(vrc_nd_audio_mode(), m.mode) << m.live << " " << m.ph << " " << m.ready << " " << m.music;
    }
}

TEST_F(Route, TheConsoleSoundtrackNeedsTheRomImageAndABootedDriver) {
    // Per row: whether a capture is installed, its ROM size, whether the console driver boots, and
    // the music switch; only the row with all of them present is active.
    struct Case {
        bool gfx;
        int rom_size, boot_ok, on;
        int active;
    } cases[] = {{true, 0x80000, 1, 1, 1}, {true, 0x80000, 1, 0, 0}, {true, 0x80000, 0, 1, 0},
                 {true, 0, 1, 1, 0},       {false, 0, 1, 1, 0}};
    for (const Case& c : cases) {
        // Each row starts from a reset mode before its own capture and switch are set.
        reset_mode(1, 0, test_file(".sav"));
        if (c.gfx) fake_capture(true, c.rom_size);
        nd_fake.boot_ok = c.boot_ok;
        vrc_nd_set_music(c.on);
        EXPECT_EQ(vrc_nd_music_active(), c.active) << c.gfx << c.rom_size << c.boot_ok << c.on;
    }
}

}  // namespace
