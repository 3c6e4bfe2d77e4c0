/*
 * Exercises saving and loading a 32768-byte NVRAM image: a round trip, a short file, a missing
 * file and a save that cannot write its temporary file. The fixture gives each test its own file
 * under VRC_HOST_TEST_TMP, named after the test and removed first. Loading clears bytes 0x6052 and
 * 0x6053 whenever a file is read.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nvram.h"

namespace {

class Nvram : public testing::Test {
protected:
    void SetUp() override {
        path = std::string(VRC_HOST_TEST_TMP) + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() +
               ".nv";
        // Clears any file left from an earlier run; the result is ignored because the file is
        // usually absent.
        remove(path.c_str());
    }
    // Writes bytes directly, bypassing host_nvram_save, so a test can build a file of any length.
    void write_raw(const std::vector<unsigned char>& bytes) {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    std::string path;
};

TEST_F(Nvram, RoundTripClearsTheTwoBytes) {
    std::vector<unsigned char> image(32768);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 7 + 1);
    char msg[256];
    ASSERT_EQ(host_nvram_save(path.c_str(), image.data(), 32768, msg, sizeof msg), 1) << msg;
    std::vector<unsigned char> back(32768, 0);
    EXPECT_EQ(host_nvram_load(path.c_str(), back.data(), 32768), 32768);
    // Load zeroes these two bytes, so the expected image does too.
    image[0x6052] = image[0x6053] = 0;
    EXPECT_EQ(back, image);
    FILE* tmp = fopen((path + ".tmp").c_str(), "rb");
    EXPECT_EQ(tmp, nullptr);  // the temporary file was renamed, not left behind
    if (tmp) fclose(tmp);
}

TEST_F(Nvram, ShortFileFillsOnlyItsLength) {
    write_raw(std::vector<unsigned char>(100, 0xAB));
    std::vector<unsigned char> ram(32768, 0x11);
    EXPECT_EQ(host_nvram_load(path.c_str(), ram.data(), 32768), 100);
    EXPECT_EQ(ram[99], 0xAB);
    EXPECT_EQ(ram[100], 0x11);
    EXPECT_EQ(ram[0x6051], 0x11);
    // Both bytes lie past the 100 bytes read, yet are cleared anyway.
    EXPECT_EQ(ram[0x6052], 0);
    EXPECT_EQ(ram[0x6053], 0);
}

TEST_F(Nvram, MissingFileLeavesRamAlone) {
    std::vector<unsigned char> ram(32768, 0x22);
    EXPECT_EQ(host_nvram_load(path.c_str(), ram.data(), 32768), -1);
    // A failed load (-1) leaves even the two cleared bytes alone.
    EXPECT_EQ(ram[0x6052], 0x22);
}

TEST_F(Nvram, FailedSaveKeepsThePreviousFile) {
    std::vector<unsigned char> old(32768, 0x5A);
    char msg[256];
    ASSERT_EQ(host_nvram_save(path.c_str(), old.data(), 32768, msg, sizeof msg), 1);
    // A folder where the temporary file must go makes the save fail before the target is touched.
    std::string blocker = "mkdir -p '" + path + ".tmp'";
    // Runs through the system shell; the test fails here if the directory cannot be made.
    ASSERT_EQ(system(blocker.c_str()), 0);
    std::vector<unsigned char> fresh(32768, 0x00);
    EXPECT_EQ(host_nvram_save(path.c_str(), fresh.data(), 32768, msg, sizeof msg), 0);
    EXPECT_NE(std::string(msg).find(".tmp"), std::string::npos);
    std::vector<unsigned char> back(32768);
    EXPECT_EQ(host_nvram_load(path.c_str(), back.data(), 32768), 32768);
    EXPECT_EQ(back[0], 0x5A);
    // Removes the blocker so it does not outlast the test.
    EXPECT_EQ(system(("rmdir '" + path + ".tmp'").c_str()), 0);
}

}  // namespace
