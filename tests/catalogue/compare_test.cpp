// The comparison of formed routines with a catalogue: the main program's exception-handling code,
// rebuilt from its opcode words, against the catalogue's own lines for it, and a small synthetic
// program against a catalogue written for it, right and deliberately wrong.
#include "catalogue.h"
#include "test_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// A formation failure is recorded with its error text, but the result is still returned so callers
// can ASSERT on it and stop.
bool form(const ProgramData& data, const TestImage& image, Program* program)
{
    ProgramInput in;
    cat_program_input(&data, 'M', image.bytes.data(), static_cast<uint32_t>(image.bytes.size()), &in);
    std::string error;
    bool ok = tr_form_program(&in, tr_core_opcode, program, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

// The main catalogue cut down to the routines below 0x1022, the shares among them and the head of
// the emission order: exactly what the skeleton holds.
ProgramData skeleton_catalogue()
{
    // Loads the full main catalogue from the translated tree; a load error is reported, yet the
    // cut below still runs on whatever was read.
    const std::string d = std::string(VRC_TRANSLATED_DIR) + "/main/";
    ProgramData all;
    std::string error;
    EXPECT_TRUE(cat_load((d + "entries.txt").c_str(), nullptr, nullptr, (d + "emission.txt").c_str(),
                         (d + "catalogue.txt").c_str(), &all, &error))
        << error;
    ProgramData cut;
    // Entries are rebuilt from the kept routines, so entries and catalogue.routines line up one to
    // one.
    for (const CatalogueRoutine& r : all.catalogue.routines)
        if (r.entry < 0x1022) {
            cut.catalogue.routines.push_back(r);
            cut.entries.push_back(r.entry);
        }
    for (const CatalogueShare& s : all.catalogue.shares)
        if (s.holders.back() < 0x1022)
            cut.catalogue.shares.push_back(s);
    // Takes as many emission entries as routines were kept, which needs the full emission list to
    // be at least that long.
    cut.emission.assign(all.emission.begin(), all.emission.begin() + static_cast<long>(cut.entries.size()));
    return cut;
}

TEST(CatalogueCompare, SkeletonMatchesTheMainCatalogue)
{
    ProgramData data = skeleton_catalogue();
    // The size checks stop the test when the main catalogue's routines below 0x1022 change; after
    // that each difference fails the test on its own.
    ASSERT_EQ(data.catalogue.routines.size(), 13u);
    ASSERT_EQ(data.catalogue.shares.size(), 3u);
    TestImage image = skeleton_image();
    Program program;
    ASSERT_TRUE(form(data, image, &program));
    std::vector<std::string> differences;
    cat_compare(&data, &program, &differences);
    for (const std::string& d : differences)
        ADD_FAILURE() << d;
}

TEST(CatalogueCompare, SkeletonWithAChangedImageIsReported)
{
    ProgramData data = skeleton_catalogue();
    struct Change {
        const char* what;
        uint32_t address;
        uint16_t word;
        const char* reported;  // text the difference must contain
    };
    // Each change rewrites one word of a fresh image. In the first, 0xFEF8 is the displacement
    // -0x108, counted from 0x510, so the branch lands at 0x408 as labelled.
    const Change changes[] = {
        {"stub branches past the shared entry (BRA.W 0x50E to 0x408)", 0x510, 0xFEF8, "M_000504"},
        {"RTE becomes NOP", 0x418, 0x4E71, "M_000400"},
        {"MOVE USP becomes NOP", 0x46C, 0x4E71, "exception"},
        {"JMP (A6) becomes RTS", 0x6CC, 0x4E75, "dynjump"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        TestImage image = skeleton_image();
        image.word(c.address, c.word);
        Program program;
        ProgramInput in;
        cat_program_input(&data, 'M', image.bytes.data(), static_cast<uint32_t>(image.bytes.size()), &in);
        std::string error;
        ASSERT_TRUE(tr_form_program(&in, tr_core_opcode, &program, &error)) << error;
        std::vector<std::string> differences;
        cat_compare(&data, &program, &differences);
        // The change must produce at least one difference, and one of them must contain the
        // expected text.
        ASSERT_FALSE(differences.empty());
        bool named = false;
        for (const std::string& d : differences)
            named |= d.find(c.reported) != std::string::npos;
        EXPECT_TRUE(named) << differences.front();
    }
}

// A small program with one of each kind the catalogue records:
//   1000 BSR.W 1100 (call)   1004 BSR.W 1200 (inline: a lone RTS)   1008 DIVU D1,D0 (exception site)
//   100A JSR (A0) (dynamic call)   100C BNE.W 1300 (nested jump when taken)   1010 RTS
//   1100 MOVEQ #0,D0   1102 BRA.W 1010 (into 1000's code: a copy)
//   1200 RTS            1300 JMP (A0) (dynamic jump)
TestImage synthetic()
{
    TestImage s;
    s.branch_w(0x1000, 0x6100, 0x1100);
    s.branch_w(0x1004, 0x6100, 0x1200);
    s.word(0x1008, 0x80C1);
    s.word(0x100A, 0x4E90);
    s.branch_w(0x100C, 0x6600, 0x1300);
    s.word(0x1010, 0x4E75);
    s.word(0x1100, 0x7000);
    s.branch_w(0x1102, 0x6000, 0x1010);
    s.word(0x1200, 0x4E75);
    s.word(0x1300, 0x4ED0);
    return s;
}

// As the wrong-catalogue test's reports show, routine lines give entry, first and last
// instruction, instruction count, slot count and how the routine is reached; share lines give an
// address range, a count and the holders. Routine 001000 holds 7: its six words from 1000 to 1010
// plus the inline RTS at 1200, so its last is 001200. Routine 001100 starts at 001010 because its
// BRA.W ends in that RTS: 1010, 1100, 1102.
const char* const kSyntheticCatalogue =
    "routine 001000 001000 001200 7 6 table\n"
    "call 001000 001100 001000\n"
    "jump 001000 001300 00100C\n"
    "site 001000 exception 001008\n"
    "site 001000 dyncall 00100A\n"
    "site 001000 return 001010\n"
    "routine 001100 001010 001102 3 2 direct\n"
    "routine 001200 001200 001200 1 1 table\n"
    "routine 001300 001300 001300 1 1 direct\n"
    "site 001300 dynjump 001300\n"
    "share 001010 001010 1 001000 001100\n"
    "share 001200 001200 1 001000 001200\n";

ProgramData synthetic_data(const std::string& catalogue)
{
    // The inline holding makes 1000 hold the lone RTS at 1200, and the emission order puts 1300
    // before 1200, unlike the entry order.
    ProgramData data;
    data.entries = {0x1000, 0x1100, 0x1200, 0x1300};
    data.inline_holdings = {{0x1000, 0x1200}};
    data.emission = {0x1000, 0x1100, 0x1300, 0x1200};
    std::string error;
    // A parse failure is only recorded, so each test still runs on whatever catalogue was parsed.
    EXPECT_TRUE(cat_parse_catalogue(catalogue, &data.catalogue, &error)) << error;
    return data;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // Only the first occurrence is replaced; a missing pattern fails the test and the text is
    // returned unchanged.
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(CatalogueCompare, SyntheticProgramMatchesItsCatalogue)
{
    ProgramData data = synthetic_data(kSyntheticCatalogue);
    std::vector<std::string> problems;
    // The hand-written data is checked for consistency first, each problem reported with a data:
    // prefix.
    cat_check_data(&data, &problems);
    for (const std::string& p : problems)
        ADD_FAILURE() << "data: " << p;
    Program program;
    ASSERT_TRUE(form(data, synthetic(), &program));
    std::vector<std::string> differences;
    cat_compare(&data, &program, &differences);
    for (const std::string& d : differences)
        ADD_FAILURE() << d;
}

TEST(CatalogueCompare, WrongCataloguesAreReported)
{
    struct Wrong {
        const char* from;
        const char* to;
        const char* reported;
    };
    // Each entry replaces one piece of the catalogue text, and an empty replacement deletes a
    // whole line with its newline; reported is text some difference must contain. The n=2 forms
    // state a site count in place of an address.
    const Wrong wrongs[] = {
        {"routine 001000 001000 001200 7", "routine 001000 001000 001010 7", "last instruction"},
        {"routine 001100 001010", "routine 001100 001100", "first instruction"},
        {"001200 7 6 table", "001200 6 6 table", "holds 7 instructions"},
        {"001102 3 2 direct", "001102 3 3 direct", "owns 2 slots"},
        {"001200 1 1 table", "001200 1 1 direct", "reached only through the table"},
        {"001300 1 1 direct", "001300 1 1 table", "called or jumped to"},
        {"call 001000 001100 001000\n", "", "not in the catalogue"},
        {"call 001000 001100 001000", "call 001000 001100 001004", "call of M_001100 at 001000"},
        {"call 001000 001100 001000", "call 001000 001100 n=2", "2 sites"},
        {"jump 001000 001300 00100C", "call 001000 001300 00100C", "no call of M_001300"},
        {"site 001000 exception 001008\n", "", "exception sites 001008"},
        {"site 001000 dyncall 00100A", "site 001000 dyncall 00100C", "dyncall sites"},
        {"site 001000 return 001010", "site 001000 return 00100C", "no return at 00100C"},
        {"site 001300 dynjump 001300\n", "site 001300 dynjump n=2\n", "1 dynjump sites"},
        {"share 001010 001010 1 001000 001100\n", "", "001010: held by"},
        {"share 001200 001200 1 001000 001200", "share 001200 001200 1 001200 001300", "001200: held by"},
        {"routine 001300 001300 001300 1 1 direct\nsite 001300 dynjump 001300\n", "", "formed but not in the catalogue"},
    };
    // Formed once from the correct catalogue inside a scope, so every wrong catalogue below is
    // compared against the same program and differences can only come from the text.
    Program program;
    {
        ProgramData data = synthetic_data(kSyntheticCatalogue);
        ASSERT_TRUE(form(data, synthetic(), &program));
    }
    for (const Wrong& w : wrongs) {
        SCOPED_TRACE(w.from);
        ProgramData data = synthetic_data(replaced(kSyntheticCatalogue, w.from, w.to));
        std::vector<std::string> differences;
        cat_compare(&data, &program, &differences);
        bool named = false;
        for (const std::string& d : differences)
            named |= d.find(w.reported) != std::string::npos;
        // On a miss, the first difference, or a note that there were none, is shown.
        EXPECT_TRUE(named) << (differences.empty() ? std::string("no difference") : differences.front());
    }
}

TEST(CatalogueCompare, UnstatedFactsAreNotCompared)
{
    // The call from 1000 and its exception site are removed, and unstated lines for 1000's calls
    // and sites take the exception line's place; no difference is expected, so those facts go
    // uncompared.
    const std::string loose = replaced(replaced(kSyntheticCatalogue, "call 001000 001100 001000\n", ""),
                                       "site 001000 exception 001008\n", "unstated 001000 calls\nunstated 001000 sites\n");
    ProgramData data = synthetic_data(loose);
    Program program;
    ASSERT_TRUE(form(data, synthetic(), &program));
    std::vector<std::string> differences;
    cat_compare(&data, &program, &differences);
    for (const std::string& d : differences)
        ADD_FAILURE() << d;
}

TEST(CatalogueCompare, EmissionAndInlineHoldingAreChecked)
{
    ProgramData data = synthetic_data(kSyntheticCatalogue);
    Program program;
    ASSERT_TRUE(form(data, synthetic(), &program));
    ProgramData reordered = data;
    // Swapping positions 1 and 2 gives 1000, 1300, 1100, 1200, which must yield exactly one
    // difference, at emission position 1.
    std::swap(reordered.emission[1], reordered.emission[2]);
    std::vector<std::string> differences;
    cat_compare(&reordered, &program, &differences);
    ASSERT_EQ(differences.size(), 1u);
    EXPECT_NE(differences[0].find("emission: position 1"), std::string::npos) << differences[0];

    // Formed without the inline holding, the call of the lone RTS is a static call and 1200 no longer
    // belongs to 1000.
    ProgramData plain = data;
    plain.inline_holdings.clear();
    Program formed;
    ASSERT_TRUE(form(plain, synthetic(), &formed));
    differences.clear();
    // The catalogue data still carries the inline holding, while formed was built without it.
    cat_compare(&data, &formed, &differences);
    bool inline_named = false;
    for (const std::string& d : differences)
        inline_named |= d.find("does not hold 001200 inline") != std::string::npos;
    EXPECT_TRUE(inline_named);
}

}  // namespace
