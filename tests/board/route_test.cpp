// With Original Mode off, the sound program's command fetch reaches the arranged soundtrack unchanged:
// the song commands start their tracks and the stop commands end them, and the trace names the track.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "board_internal.h"
#include "m68k.h"
#include "memory.h"
#include "music.h"
#include "music_seam.h"
#include "original.h"
#include "programs.h"
#include "sound.h"

namespace {

class SoundRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(nd_enabled, 0);
        ASSERT_TRUE(boot_programs("main_counts", "sub_counts"));
        std::vector<uint8_t> image;
        const std::string path = std::string(SOUND_PROGRAM_DIR) + "/latch.bin";
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            uint8_t buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) image.insert(image.end(), buf, buf + n);
            std::fclose(f);
        }
        ASSERT_FALSE(image.empty()) << path;
        std::memcpy(M + mem::kSoundProgram, image.data(), image.size());
        cur = 0;
        m68k_write_memory_8(0x140021, 0x01);  // release the Z80
        z_run_until(z_clock + 2000.0);
        const std::vector<int16_t> pcm(4800, 100);
        for (int row = 0; row < 4; ++row) ASSERT_TRUE(vrc_music_test_inject(row, pcm.data(), pcm.size(), 1, 48000));
    }
    void TearDown() override {
        vrc_music_unload();
        unsetenv("SOUNDTRACE");
    }
    // Latches a command, lets the Z80 fetch it, and returns what the sound program read.
    static int fetch(uint8_t command) {
        z_run_until(z_clock + 100.0);
        sound_latch_write(command);
        z_run_until(z_clock + 2000.0);
        const uint16_t end = static_cast<uint16_t>(M[mem::kZ80Ram + 2] | M[mem::kZ80Ram + 3] << 8);
        return M[mem::kZ80Ram + ((end - 1) & 0x7FF)];
    }
};

TEST_F(SoundRouteTest, SongAndStopCommandsDriveTheSoundtrack) {
    const struct {
        uint8_t command;
        int track;  // playing afterwards
    } steps[] = {{0x9D, 0}, {0x10, 0}, {0x82, 1}, {0x83, -1}, {0x96, 2}, {0x00, -1}, {0x81, 3}, {0x9F, -1}};
    for (const auto& s : steps) {
        EXPECT_EQ(fetch(s.command), s.command) << "the sound program reads the command unchanged";
        EXPECT_EQ(vrc_music_current_track(), s.track) << std::hex << static_cast<int>(s.command);
    }
}

TEST_F(SoundRouteTest, TraceNamesTheTrackAfterRouting) {
    setenv("SOUNDTRACE", "1", 1);
    testing::internal::CaptureStderr();
    fetch(0x96);
    fetch(0x80);
    fetch(0x92);
    const std::string text = testing::internal::GetCapturedStderr();
    const std::string f = std::to_string(vrc_frame_no);
    EXPECT_EQ(text, "sound f" + f + " cmd=96 external=2\nsound f" + f + " cmd=92 external=-1\n");
}

}  // namespace
