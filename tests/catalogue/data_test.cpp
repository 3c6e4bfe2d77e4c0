// The catalogue data of both programs: the totals the programs are known to have, the consistency of
// the data files with one another, and that the consistency check catches each kind of slip.
#include "catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// The directory is the VRC_TRANSLATED_DIR macro's value, and each program's files sit in a
// subdirectory named after the program, such as main/entries.txt.
const std::string kDir = VRC_TRANSLATED_DIR;

ProgramData load(const char* program)
{
    const std::string d = kDir + "/" + program + "/";
    const std::string entries = d + "entries.txt", catalogue = d + "catalogue.txt", emission = d + "emission.txt";
    const std::string inline_list = d + "inline.txt", hooks = d + "hooks.txt";
    // Only "main" passes its inline and hook lists. Any other program passes null for both, and
    // the sub program's test then expects both lists empty.
    const bool main = std::string(program) == "main";
    ProgramData data;
    std::string error;
    // EXPECT is used rather than ASSERT, so a failed load is reported with cat_load's error text
    // while the data is still returned and the caller's checks go on to report their own
    // mismatches.
    EXPECT_TRUE(cat_load(entries.c_str(), main ? inline_list.c_str() : nullptr, main ? hooks.c_str() : nullptr,
                         emission.c_str(), catalogue.c_str(), &data, &error))
        << error;
    return data;
}

// Figures summed from the catalogue's routines and shares. lowest and highest stay -1 when no
// routine gives an address.
struct Totals {
    size_t routines = 0;
    int owned = 0;
    int holdings = 0;
    int table_only = 0;
    int shared_addresses = 0;
    int shared_holdings = 0;
    int64_t lowest = -1;
    int64_t highest = -1;
};

Totals totals(const ProgramData& d)
{
    Totals t;
    t.routines = d.catalogue.routines.size();
    for (const CatalogueRoutine& r : d.catalogue.routines) {
        t.owned += r.owned;
        t.holdings += r.insns;
        t.table_only += r.table_only;
        // A negative first is skipped, so lowest is the least non-negative first. highest starts
        // at -1 and takes the maximum of every last.
        if (r.first >= 0 && (t.lowest < 0 || r.first < t.lowest))
            t.lowest = r.first;
        t.highest = std::max(t.highest, r.last);
    }
    for (const CatalogueShare& s : d.catalogue.shares) {
        // Each shared address counts once in shared_addresses and once per holder in
        // shared_holdings: a share of 4 instructions with 3 holders adds 4 and 12.
        t.shared_addresses += s.insns;
        t.shared_holdings += s.insns * static_cast<int>(s.holders.size());
    }
    return t;
}

TEST(CatalogueData, MainProgramHasItsTotals)
{
    ProgramData d = load("main");
    Totals t = totals(d);
    EXPECT_EQ(t.routines, 292u);
    EXPECT_EQ(d.entries.size(), 292u);
    EXPECT_EQ(t.owned, 6347) << "distinct instruction addresses, one slot each";
    EXPECT_EQ(t.table_only, 73);
    EXPECT_EQ(t.shared_addresses, 656);
    EXPECT_EQ(t.shared_holdings, 2751);
    // Every holding is of an address held once or of a shared one.
    EXPECT_EQ(t.holdings, t.owned - t.shared_addresses + t.shared_holdings);
    EXPECT_EQ(t.lowest, 0x400);
    EXPECT_EQ(t.highest, 0xB6FA);
    EXPECT_EQ(d.emission.size(), 287u) << "every routine but the five hooked ones";
}

TEST(CatalogueData, SubProgramHasItsTotals)
{
    ProgramData d = load("sub");
    Totals t = totals(d);
    EXPECT_EQ(t.routines, 43u);
    EXPECT_EQ(d.entries.size(), 43u);
    EXPECT_EQ(t.owned, 1059);
    EXPECT_EQ(t.table_only, 21);
    EXPECT_EQ(t.shared_addresses, 26);
    EXPECT_EQ(t.shared_holdings, 52);
    // 1085 is 1059 - 26 + 52, the same identity the main program's test checks.
    EXPECT_EQ(t.holdings, 1085);
    EXPECT_EQ(t.lowest, 0);
    EXPECT_LE(t.highest, 0x1982) << "the last routines' extents are not all fixed";
    EXPECT_TRUE(d.inline_holdings.empty());
    EXPECT_TRUE(d.hooks.empty());
    EXPECT_EQ(d.emission.size(), 43u);
}

TEST(CatalogueData, BothProgramsAreConsistent)
{
    // Each problem becomes its own failure, labelled with the program by the trace, so every
    // problem is listed rather than only the first.
    for (const char* program : {"main", "sub"}) {
        SCOPED_TRACE(program);
        ProgramData d = load(program);
        std::vector<std::string> problems;
        cat_check_data(&d, &problems);
        for (const std::string& p : problems)
            ADD_FAILURE() << p;
    }
}

TEST(CatalogueData, InlineHoldingsAndHooksAreTheFixedOnes)
{
    ProgramData d = load("main");
    ASSERT_EQ(d.inline_holdings.size(), 9u);
    std::set<uint32_t> holders;
    for (const auto& h : d.inline_holdings)
        holders.insert(h.first);
    // There are nine holdings but only seven distinct holders, so at least one routine has more
    // than one inline holding.
    EXPECT_EQ(holders, (std::set<uint32_t>{0x1398, 0x13AC, 0x13D8, 0x2682, 0x8476, 0x877A, 0x9446}));

    // This is compared as a vector, so the five hooked entries must also come back in this
    // ascending order.
    EXPECT_EQ(cat_hooked(&d), (std::vector<uint32_t>{0x2A0C, 0x4944, 0x65EC, 0x6F16, 0x8F90}));
    std::set<uint32_t> replaced, before;
    for (const HookSite& h : d.hooks)
        (h.replaces_step ? replaced : before).insert(h.address);
    EXPECT_EQ(replaced, (std::set<uint32_t>{0x2AC8, 0x2AD6}));
    EXPECT_EQ(before, (std::set<uint32_t>{0x4974, 0x662A, 0x6F76, 0x8FE4, 0x8FE8}));
    // A hooked routine must never appear in the emission list, which is why main emits 287 of its
    // 292 routines.
    for (uint32_t h : cat_hooked(&d))
        EXPECT_EQ(std::count(d.emission.begin(), d.emission.end(), h), 0) << std::hex << h;
}

// Linear search by entry. On a miss it records a failure and still returns the first routine, so
// the slip being applied writes somewhere and the loop goes on.
CatalogueRoutine& find(ProgramData* d, uint32_t entry)
{
    for (CatalogueRoutine& r : d->catalogue.routines)
        if (r.entry == entry)
            return r;
    ADD_FAILURE() << "no routine " << std::hex << entry;
    return d->catalogue.routines.front();
}

// Each slip of the kinds the data could carry is caught by the consistency check.
TEST(CatalogueData, ConsistencyCheckCatchesSlips)
{
    // The slip lambdas capture nothing, so each converts to this plain function pointer.
    struct Slip {
        const char* what;
        void (*apply)(ProgramData*);
    };
    const Slip slips[] = {
        {"owned count off by one", [](ProgramData* d) { find(d, 0x400).owned = 26; }},
        {"share dropped", [](ProgramData* d) { d->catalogue.shares.erase(d->catalogue.shares.begin()); }},
        {"share holder dropped", [](ProgramData* d) { d->catalogue.shares.back().holders.pop_back(); }},
        {"called routine marked table only", [](ProgramData* d) { find(d, 0x149C).table_only = true; }},
        {"root marked direct", [](ProgramData* d) { find(d, 0x1022).table_only = false; }},
        {"call of a non-entry", [](ProgramData* d) { find(d, 0x1022).transfers[0].target = 0x1068; }},
        {"call site outside the caller", [](ProgramData* d) { find(d, 0x1022).transfers[0].sites[0] = 0x9000; }},
        {"emission lines swapped", [](ProgramData* d) { std::swap(d->emission[20], d->emission[21]); }},
        {"callee order changed", [](ProgramData* d) {
             auto& t = find(d, 0x1022).transfers;
             std::swap(t[0], t[1]);
         }},
        {"entry missing from the entry list", [](ProgramData* d) { d->entries.pop_back(); }},
        {"inline holding of a non-entry", [](ProgramData* d) { d->inline_holdings[0].second = 0x2756; }},
        {"hook in a non-entry", [](ProgramData* d) { d->hooks[0].routine = 0x2A10; }},
        {"hook outside its routine", [](ProgramData* d) { d->hooks[2].address = 0x4980; }},
        {"entry outside its extent", [](ProgramData* d) { find(d, 0x4B4).first = 0x4B6; }},
    };
    // Loaded once. Each slip is applied to its own copy, so exactly one slip is present when the
    // check runs.
    const ProgramData clean = load("main");
    for (const Slip& s : slips) {
        SCOPED_TRACE(s.what);
        ProgramData d = clean;
        s.apply(&d);
        std::vector<std::string> problems;
        cat_check_data(&d, &problems);
        // Only that some problem is reported is required, not which message names it.
        EXPECT_FALSE(problems.empty());
    }
}

TEST(CatalogueData, ParsersRejectMalformedLines)
{
    const char* bad[] = {
        "routine 000400 000400 0006CC 27 27\n",                 // reach missing
        "routine 000400 000400 0006CC 27 28 direct\n",          // owns more than it holds
        "routine 000400 000400 0006CC 27 27 direct\nrouting 000400 x\n",
        "call 000400 000402 000404\n",                          // before its routine line
        "routine 000400 000400 0006CC 27 27 direct\nsite 000400 trap 000418\n",
        "routine 000400 000400 0006CC 27 27 direct\ncall 000400 001000 n=0\n",
        "routine 000402 000400 0006CC 27 27 direct\nroutine 000400 000400 0006CC 1 1 table\n",
        "share 000500 000400 2 000400 000402\n",
        "routine 000400 000400 0006CC 27 27 direct\nunstated 000400 returns\n",
    };
    for (const char* text : bad) {
        // A fresh catalogue for each text, so no earlier text's lines can affect the next parse.
        Catalogue c;
        std::string error;
        // Each text must both fail and leave an error message behind.
        EXPECT_FALSE(cat_parse_catalogue(text, &c, &error)) << text;
        EXPECT_FALSE(error.empty());
    }
    std::vector<HookSite> hooks;
    std::string error;
    EXPECT_FALSE(tr_parse_hooks("002A0C 002AC8 instead hook\n", &hooks, &error));
    // Words after the function's name are refused by every tool that reads the list; a comment is not.
    EXPECT_FALSE(tr_parse_hooks("002A0C 002AC8 replace hook_a extra\n", &hooks, &error));
    // A trailing '#' comment is accepted, and the function name stops before it, as the last
    // parsed hook shows.
    ASSERT_TRUE(tr_parse_hooks("002A0C 002AC8 replace hook_a # why\n", &hooks, &error)) << error;
    EXPECT_EQ(hooks.back().function, "hook_a");
    std::vector<std::vector<uint32_t>> rows;
    EXPECT_FALSE(tr_parse_addresses("009446 zz\n", 2, &rows, &error));
    // Seven hex digits give 0x1000000, one past the largest 24-bit value 0xFFFFFF.
    EXPECT_FALSE(tr_parse_addresses("1000000\n", 1, &rows, &error)) << "beyond 24 bits";
}

}  // namespace
