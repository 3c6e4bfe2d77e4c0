// What the board answers before any ROM set was loaded; a process of its own, since the block,
// once allocated, stays for the life of the process.
#include <gtest/gtest.h>

#include <string>

#include "board.h"
#include "memory.h"
#include "music.h"
#include "seams.h"
#include "support.h"

namespace {

TEST(BeforeTheFirstLoad, BoardAnswersWithoutABlock) {
    EXPECT_EQ(vrc_text_font(), nullptr);
    EXPECT_EQ(vrc_nvram(), nullptr);
    char note[64] = "x";
    EXPECT_EQ(vrc_load_music("music", 48000, note, sizeof note), 0);
    EXPECT_STREQ(note, "Load the ROM set before the music");
    vrc_silence_music();
    EXPECT_EQ(vrc_reset(), -1);  // refuses without the block, and says so
    vrc_run_frame();   // refuses without a reset
    EXPECT_EQ(vrc_frame_no, 0);
    EXPECT_EQ(M, nullptr);

    const SyntheticSet set = make_set(99);
    vrc_romset_override(set.name_ptrs, set.crcs);
    const std::string dir = scratch_dir("fresh");
    for (int i = 0; i < 25; ++i) write_file(dir + "/" + set.names[i], set.files[i]);
    char msg[2048];
    ASSERT_EQ(vrc_load_roms(dir.c_str(), msg, sizeof msg), 0) << msg;
    EXPECT_EQ(vrc_text_font(), M + mem::kTileGfx);
    vrc_romset_override(nullptr, nullptr);
    remove_dir(dir);
}

}  // namespace
