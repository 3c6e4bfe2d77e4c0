// The live console run on the real console machine and sound section with the toy console game: the
// scripted boot, stepping, console RAM, and the snapshot file saved, refused and loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "arcade.h"
#include "novadeck/nd_live.h"
#include "novadeck/nd_machine.h"
#include "novadeck/nd_sound.h"
#include "novadeck/nd_sound_internal.h"
#include "support.h"

namespace {

// One 320 by 224 picture, 71,680 pixels of one uint32_t each, which is the size ndlive_frame
// fills.
constexpr int kPicture = 320 * 224;
// The registers are 4 bytes each in the listed order, so A7 lies at kCpu + 60, PC at kCpu + 64 and
// SR at kCpu + 68, which are the offsets the refusal cases change.
constexpr size_t kCpu = 0x200FC;  // the snapshot's CPU registers: D0-D7, A0-A7, PC, SR, USP, ISP

// Little-endian fields of a snapshot.
void put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
    // Writes the lowest byte first: put32(b, 4, 2) stores 02 00 00 00 at offsets 4 to 7.
    for (int i = 0; i < 4; ++i) (*b)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened to uint32_t before its 24-bit shift, so a byte of 0x80 or more never
    // shifts into an int's sign bit.
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

// Each test starts with the toy console and no snapshot or temporary file on disk, and ends with
// the live run stopped and the toy dropped.
class LiveConsole : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears any sound command hook left installed, so it starts unset for every test.
        ndsnd_command_hook = nullptr;
        ASSERT_TRUE(use_toy());
        path_ = test_file("_nd.sav");
        // remove_all rather than remove, because the failed-write test leaves a directory at the
        // .tmp path if it stops early.
        std::filesystem::remove_all(path_);
        std::filesystem::remove_all(path_ + ".tmp");
    }
    void TearDown() override {
        ndlive_stop();
        drop_toy();
    }
    // Frames with the toy's buttons: Right now and then, one purchase (A), and a race (Start) begun
    // at frame 60 of the run.
    static void play(int frames, std::vector<uint32_t>* picture) {
        for (int f = 0; f < frames; ++f) {
            // Right falls on frames 3, 20, 37 and 54, and A then replaces it on frame 20, since 20
            // % 17 == 3; frame 60 has 60 % 17 == 9, so Start stands alone.
            int buttons = f % 17 == 3 ? ND_RIGHT : 0;
            if (f == 20) buttons = ND_A;
            if (f == 60) buttons = ND_START;
            // Only the last frame receives the picture buffer; the other frames pass null.
            ndlive_frame(buttons, f == frames - 1 && picture ? picture->data() : nullptr);
        }
    }
    // The toy booted and played for 30 frames, then saved: the snapshot's bytes.
    std::vector<uint8_t> played_and_saved() {
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only compile in functions
        // returning void; callers check the returned size instead.
        EXPECT_EQ(ndlive_boot(), 1);
        play(30, nullptr);
        char msg[512];
        EXPECT_EQ(ndlive_save(path_.c_str(), msg, sizeof msg), 1) << msg;
        return file_bytes(path_);
    }
    std::string path_;
};

TEST_F(LiveConsole, BootPressesTheScriptUntilTheMenu) {
    ASSERT_EQ(ndlive_boot(), 1);
    EXPECT_EQ(ndlive_state(), 0x25);
    EXPECT_EQ(nd_machine.cur_frame, 471u) << "Start at 300 and 360, Down at 420, Start at 470: the menu after frame 470";
    EXPECT_EQ(ndsnd_ready(), 1) << "the sound driver boots from the console ROM";
    EXPECT_EQ(vrc_alt_bus, nullptr) << "the bus is the board's again";

    // The fill value stays in any pixel the frame leaves unwritten, so the checks below show that
    // the frame wrote both the first and the last pixel.
    std::vector<uint32_t> picture(kPicture, 0x12345678);
    ndlive_frame(ND_RIGHT, picture.data());
    EXPECT_EQ(nd_machine.cur_frame, 472u);
    EXPECT_EQ(ndlive_r16(toy::kChosen), 3) << "the pad reached the game";
    EXPECT_EQ(picture[0], nd_col(0xE0E)) << "the picture is the console's (backdrop colour 5 in the menu)";
    EXPECT_EQ(picture[kPicture - 1], nd_col(0xE0E));
    ndlive_frames(10);
    EXPECT_EQ(nd_machine.cur_frame, 482u);
}

TEST_F(LiveConsole, ABootThatNeverReachesTheMenuGivesUpAfter900Frames) {
    ToyTiming stuck;
    stuck.stuck = 1;
    ASSERT_TRUE(use_toy(stuck));
    // A boot that never reaches the menu returns 0 once 900 frames have run.
    EXPECT_EQ(ndlive_boot(), 0);
    EXPECT_EQ(nd_machine.cur_frame, 900u);
    EXPECT_EQ(ndlive_state(), 1);

    // The run is off: stepping does nothing and leaves the picture alone.
    std::vector<uint32_t> picture(kPicture, 0x12345678);
    ndlive_frame(ND_START, picture.data());
    ndlive_frames(5);
    EXPECT_EQ(nd_machine.cur_frame, 900u);
    EXPECT_EQ(picture, std::vector<uint32_t>(kPicture, 0x12345678));
    char msg[256] = "";
    EXPECT_EQ(ndlive_save(path_.c_str(), msg, sizeof msg), 0) << "nothing to save";
    EXPECT_FALSE(std::filesystem::exists(path_));
    EXPECT_STRNE(msg, "");
}

TEST_F(LiveConsole, RamWordsAndLongsWrapAroundTheWorkRam) {
    ndlive_stop();  // they work whether or not the run is on
    // The four bytes span the end and the start of the 64 KiB RAM; words are read with the high
    // byte first, so r32(0xFFFE) reads offsets FFFE, FFFF, 0000 and 0001 as 0x12345678.
    nd_machine.ram[0xFFFE] = 0x12;
    nd_machine.ram[0xFFFF] = 0x34;
    nd_machine.ram[0x0000] = 0x56;
    nd_machine.ram[0x0001] = 0x78;
    EXPECT_EQ(ndlive_r32(0xFFFE), 0x12345678u);
    EXPECT_EQ(ndlive_r32(0x1FFFE), 0x12345678u) << "offsets are taken mod 65,536";
    EXPECT_EQ(ndlive_r16(0xFFFF), 0x3456u);
    // Written with the high byte first as well: 0xA1 goes to 0xFFFF, and the rest wrap to 0x0000
    // through 0x0002.
    ndlive_w32(0xFFFF, 0xA1B2C3D4);
    EXPECT_EQ(nd_machine.ram[0xFFFF], 0xA1);
    EXPECT_EQ(nd_machine.ram[0x0000], 0xB2);
    EXPECT_EQ(nd_machine.ram[0x0001], 0xC3);
    EXPECT_EQ(nd_machine.ram[0x0002], 0xD4);
    ndlive_w16(0x2C704, 0x1C);
    EXPECT_EQ(ndlive_state(), 0x1C);
}

TEST_F(LiveConsole, SaveRunLoadRunGivesTheSameConsole) {
    const std::vector<uint8_t> saved = played_and_saved();
    ASSERT_EQ(saved.size(), static_cast<size_t>(kNdSnapshotSize));
    char msg[512];

    std::vector<uint32_t> first(kPicture), second(kPicture);
    play(200, &first);
    ASSERT_EQ(ndlive_save((path_ + "1").c_str(), msg, sizeof msg), 1) << msg;
    EXPECT_EQ(ndlive_r16(0xC704), 0x18) << "the script reached a race and its end";

    // Stopping first shows that a load starts the run again on its own.
    ndlive_stop();
    ASSERT_EQ(ndlive_load(path_.c_str(), msg, sizeof msg), 1) << msg;
    ASSERT_EQ(ndlive_save((path_ + "2").c_str(), msg, sizeof msg), 1) << msg;
    // Loading and saving again must give back the same bytes, so the load restores every saved
    // field.
    EXPECT_EQ(file_bytes(path_ + "2"), saved) << "a loaded snapshot saves as the same file";
    play(200, &second);
    ASSERT_EQ(ndlive_save((path_ + "3").c_str(), msg, sizeof msg), 1) << msg;
    // Both runs play the same 200 scripted frames from the same snapshot, so any state the
    // snapshot missed would show here as different bytes or pixels.
    EXPECT_EQ(file_bytes(path_ + "3"), file_bytes(path_ + "1")) << "the same frames after the load give the same console";
    EXPECT_EQ(first, second);
    for (const char* n : {"1", "2", "3"}) std::remove((path_ + n).c_str());
}

TEST_F(LiveConsole, ALoadBootsTheSoundDriverAndQueuesTheSavedSongOnce) {
    ASSERT_EQ(ndlive_boot(), 1);
    ndlive_frame(0, nullptr);  // the menu's first frame sends its song
    ASSERT_EQ(ndsnd_last_music(), 0x86);
    char msg[512];
    ASSERT_EQ(ndlive_save(path_.c_str(), msg, sizeof msg), 1) << msg;
    EXPECT_EQ(file_bytes(path_)[0x2214B], 0x86) << "the song in the shadow's last byte";
    // This command clears the last song, as the next assert checks, so only the load can bring
    // back 0x86.
    ndsnd_command(0xB0);
    ASSERT_EQ(ndsnd_last_music(), 0);

    ASSERT_EQ(ndlive_load(path_.c_str(), msg, sizeof msg), 1) << msg;
    EXPECT_EQ(ndsnd_last_music(), 0x86);
    ASSERT_EQ(ndsnd::queue.cq_n, 1) << "the freshly booted driver has the song waiting, once";
    EXPECT_EQ(ndsnd::queue.cq[0], 0x86);
}

TEST_F(LiveConsole, RefusedSnapshotsChangeNothing) {
    const std::vector<uint8_t> good = played_and_saved();
    ASSERT_EQ(good.size(), static_cast<size_t>(kNdSnapshotSize));
    char msg[512];
    // Moves the console 7 frames past the snapshot, so a load that applied even part of a refused
    // file would show in the memcmp below.
    ndlive_frames(7);  // the console moves on from the snapshot

    struct Case {
        const char* what;
        void (*change)(std::vector<uint8_t>* b);
        // 0 only for the empty file and the changed magic, which shows that ndlive_saved checks
        // less than a load does.
        int saved;  // ndlive_saved still takes it for a snapshot
    };
    const Case cases[] = {
        {"one byte short", [](std::vector<uint8_t>* b) { b->pop_back(); }, 1},
        {"one byte more", [](std::vector<uint8_t>* b) { b->push_back(0); }, 1},
        {"empty", [](std::vector<uint8_t>* b) { b->clear(); }, 0},
        {"version 2", [](std::vector<uint8_t>* b) { put32(b, 4, 2); }, 1},
        {"another magic", [](std::vector<uint8_t>* b) { (*b)[0] ^= 1; }, 0},
        {"odd PC", [](std::vector<uint8_t>* b) { put32(b, kCpu + 64, get32(*b, kCpu + 64) | 1); }, 1},
        {"SR bit the 68000 lacks", [](std::vector<uint8_t>* b) { put32(b, kCpu + 68, get32(*b, kCpu + 68) | 0x0800); }, 1},
        {"A7 not the active stack", [](std::vector<uint8_t>* b) { put32(b, kCpu + 60, get32(*b, kCpu + 60) + 2); }, 1},
        {"access code beyond 6 bits", [](std::vector<uint8_t>* b) { (*b)[0x200F0] = 0x40; }, 1},
        {"command flag 2", [](std::vector<uint8_t>* b) { put32(b, 0x200F4, 2); }, 1},
        {"V-interrupt flag 7", [](std::vector<uint8_t>* b) { put32(b, 0x22150, 7); }, 1},
        {"fill flag 0x100", [](std::vector<uint8_t>* b) { put32(b, 0x22154, 0x100); }, 1},
        {"pad TH bit 0", [](std::vector<uint8_t>* b) { (*b)[0x2214C] |= 1; }, 1},
        {"the zero field", [](std::vector<uint8_t>* b) { (*b)[0x2214F] = 1; }, 1},
        {"no song in the music byte", [](std::vector<uint8_t>* b) { (*b)[0x2214B] = 0x42; }, 1},
    };
    const std::string bad = path_ + ".bad";
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.change(&bytes);
        ASSERT_TRUE(write_bytes(bad, bytes));
        // A full copy of the machine, compared byte for byte with memcmp after each refused load.
        const std::unique_ptr<NdMachine> before = std::make_unique<NdMachine>(nd_machine);
        msg[0] = 0;
        EXPECT_EQ(ndlive_load(bad.c_str(), msg, sizeof msg), 0) << c.what;
        EXPECT_NE(std::strstr(msg, bad.c_str()), nullptr) << c.what << ": the message names the file: " << msg;
        EXPECT_EQ(std::memcmp(before.get(), &nd_machine, sizeof nd_machine), 0) << c.what << ": the console is unchanged";
        // Each refusal must also name the bad file in its message, and leave the machine's bytes
        // unchanged.
        EXPECT_EQ(ndlive_saved(bad.c_str()), c.saved) << c.what;
    }
    // The run is still on, where it was.
    const uint32_t frame = nd_machine.cur_frame;
    // After all fifteen refusals the run still steps, one frame at a time.
    ndlive_frame(0, nullptr);
    EXPECT_EQ(nd_machine.cur_frame, frame + 1);

    EXPECT_EQ(ndlive_saved(path_.c_str()), 1);
    EXPECT_EQ(ndlive_saved((path_ + ".missing").c_str()), 0);
    EXPECT_EQ(ndlive_load((path_ + ".missing").c_str(), msg, sizeof msg), 0);
    drop_toy();
    // Even the good snapshot is refused once the toy's console ROM is gone.
    EXPECT_EQ(ndlive_load(path_.c_str(), msg, sizeof msg), 0) << "no console ROM to run it on";
    std::remove(bad.c_str());
}

TEST_F(LiveConsole, AFailedWriteKeepsThePreviousSnapshot) {
    ASSERT_EQ(ndlive_boot(), 1);
    char msg[512];
    ASSERT_EQ(ndlive_save(path_.c_str(), msg, sizeof msg), 1) << msg;
    const std::vector<uint8_t> first = file_bytes(path_);
    ndlive_frames(20);
    // A directory at the temporary path stops the save before the snapshot is replaced.
    std::filesystem::create_directory(path_ + ".tmp");  // the temporary file cannot be made
    msg[0] = 0;
    EXPECT_EQ(ndlive_save(path_.c_str(), msg, sizeof msg), 0);
    EXPECT_STRNE(msg, "");
    // The failed save left the earlier snapshot in place.
    EXPECT_EQ(file_bytes(path_), first);
    std::filesystem::remove(path_ + ".tmp");
    ASSERT_EQ(ndlive_save(path_.c_str(), msg, sizeof msg), 1) << msg;
    EXPECT_NE(file_bytes(path_), first) << "the next save goes through";
    // A successful save leaves no temporary file behind.
    EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
}

}  // namespace
