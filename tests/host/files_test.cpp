// Putting aside a file the program could not read: the first free name beside it, never one taken, and
// a file that cannot be moved left where it is.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "files.h"

namespace {

std::string contents(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
    }
    return text;
}

void put(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

TEST(KeepAside, TheFirstFreeNameIsTakenAndNoKeptFileIsReplaced) {
    const std::string path = std::string(VRC_HOST_TEST_TMP) + "/keep.sav";
    for (const char* end : {"", ".unreadable", ".unreadable2", ".unreadable3"}) remove((path + end).c_str());
    put(path + ".unreadable", "older");
    put(path, "first");
    char kept[300], msg[300];
    ASSERT_EQ(vrc_file_keep_aside(path.c_str(), kept, sizeof kept, msg, sizeof msg), 1) << msg;
    EXPECT_EQ(std::string(kept), path + ".unreadable2");
    EXPECT_EQ(contents(kept), "first");
    EXPECT_EQ(contents(path + ".unreadable"), "older");
    EXPECT_EQ(fopen(path.c_str(), "rb"), nullptr) << "moved, not copied";

    // Nothing there to move, and a new name that would not fit the caller's buffer: 0, and a reason.
    EXPECT_EQ(vrc_file_keep_aside(path.c_str(), kept, sizeof kept, msg, sizeof msg), 0);
    EXPECT_NE(std::string(msg).find(path), std::string::npos) << msg;
    put(path, "second");
    EXPECT_EQ(vrc_file_keep_aside(path.c_str(), kept, static_cast<int>(path.size()) + 11, msg, sizeof msg), 0);
    EXPECT_EQ(contents(path), "second") << "left where it is";
    for (const char* end : {"", ".unreadable", ".unreadable2"}) remove((path + end).c_str());
}

}  // namespace
