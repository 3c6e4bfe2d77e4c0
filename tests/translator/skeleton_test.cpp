// The main program's exception-handling code at 0x400-0x6CC and the routine at 0x1000, rebuilt from
// their opcode words and control-flow targets alone (every other operand word zero), must form exactly
// these thirteen routines.
#include "translator.h"

#include "test_image.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Each test forms the program afresh from the skeleton image with prefix 'M' and the listed
// entries.
class SkeletonProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        skeleton = skeleton_image();
        ProgramInput in;
        in.prefix = 'M';
        in.image = skeleton.bytes.data();
        in.image_size = static_cast<uint32_t>(skeleton.bytes.size());
        in.entries = kSkeletonEntries;
        std::string error;
        // A failed formation stops SetUp with the translator's error message.
        ASSERT_TRUE(tr_form_program(&in, tr_core_opcode, &program, &error)) << error;
        // owner is indexed by address / 2, one slot per word; a negative slot means no routine
        // owns that word.
        owner = tr_owner_table(&program);
    }
    // A missing entry adds a failure and falls back to the first routine so the test keeps going;
    // checks that follow then compare against that routine.
    const Routine& routine(uint32_t entry)
    {
        for (const Routine& r : program.routines)
            if (r.entry == entry)
                return r;
        ADD_FAILURE() << "no routine at " << entry;
        return program.routines.front();
    }
    // Likewise a missing address adds a failure and falls back to the routine's first instruction.
    const HeldInsn& insn(uint32_t entry, uint32_t address)
    {
        for (const HeldInsn& i : routine(entry).insns)
            if (i.address == address)
                return i;
        ADD_FAILURE() << "routine " << entry << " does not hold " << address;
        return routine(entry).insns.front();
    }
    // Counts the word slots owned by the routine with this entry.
    int owned(uint32_t entry)
    {
        int n = 0;
        for (int slot : owner)
            n += slot >= 0 && program.routines[static_cast<size_t>(slot)].entry == entry;
        return n;
    }

    TestImage skeleton;
    Program program;
    std::vector<int> owner;
};

TEST_F(SkeletonProgram, RoutinesHoldTheirExtentsAndOwnTheirSlots)
{
    struct Row {
        uint32_t entry, first, last;
        size_t count;
        int owned;
    };
    // A routine can hold more than it owns: 0x4B4 holds 24 instructions from 0x422 to 0x6CC but
    // owns only 3 slots, since 0x400 owns the shared ones; 0x4C8 and 0x4E4 both start at 0x498,
    // and 0x4C8 owns the 7.
    const Row rows[] = {
        {0x400, 0x400, 0x6CC, 27, 27}, {0x4B4, 0x422, 0x6CC, 24, 3}, {0x4C8, 0x498, 0x4D2, 7, 7},
        {0x4E4, 0x498, 0x4EE, 7, 2},   {0x504, 0x504, 0x50E, 2, 2},  {0x52C, 0x52C, 0x536, 2, 2},
        {0x54C, 0x54C, 0x556, 2, 2},   {0x570, 0x570, 0x57A, 2, 2},  {0x596, 0x596, 0x5A0, 2, 2},
        {0x5C0, 0x5C0, 0x5CA, 2, 2},   {0x5DA, 0x5DA, 0x5E4, 2, 2},  {0x5FE, 0x5FE, 0x608, 2, 2},
        {0x1000, 0x1000, 0x1020, 10, 10},
    };
    // Exactly thirteen routines, one per row; an extra or missing routine fails here.
    ASSERT_EQ(program.routines.size(), std::size(rows));
    for (const Row& row : rows) {
        const Routine& r = routine(row.entry);
        SCOPED_TRACE(row.entry);
        EXPECT_EQ(r.insns.size(), row.count);
        EXPECT_EQ(r.insns.front().address, row.first);
        EXPECT_EQ(r.insns.back().address, row.last);
        EXPECT_EQ(owned(row.entry), row.owned);
    }
    // Gaps that no flow reaches stay empty.
    for (uint32_t a : {0x452u, 0x46Au, 0x476u, 0x494u, 0x60Cu, 0x6B6u})
        EXPECT_LT(owner[a / 2], 0) << std::hex << a;
}

TEST_F(SkeletonProgram, InstructionsHaveTheirKindsChargesAndSuccessors)
{
    struct Row {
        uint32_t entry, address;
        uint16_t opcode;
        int cycles;
        Kind kind;
        uint32_t target;
        bool target_nested, next_nested;
    };
    // Rows give opcode, charged cycles, kind and successors; target is checked only for Branch and
    // Jump rows, while both nested flags are checked on every row. The same instruction can appear
    // under two entries, as 0x46C under 0x400 and 0x4B4, or 0x4B0 under 0x4C8 and 0x4E4.
    const Row rows[] = {
        {0x400, 0x400, 0x0CAF, 24, Kind::Plain, 0, false, false},
        {0x400, 0x408, 0x6B00, 10, Kind::Branch, 0x41A, false, false},
        {0x400, 0x414, 0x6A00, 10, Kind::Branch, 0x41A, false, false},
        {0x400, 0x418, 0x4E73, 20, Kind::Return, 0, false, false},
        {0x400, 0x41A, 0x08B9, 24, Kind::Plain, 0, false, false},
        {0x400, 0x434, 0x48F9, 16, Kind::Plain, 0, false, false},
        {0x400, 0x43C, 0x40C0, 6, Kind::Plain, 0, false, false},
        {0x400, 0x43E, 0x0800, 10, Kind::Plain, 0, false, false},
        {0x400, 0x446, 0x23FC, 28, Kind::Plain, 0, false, false},
        {0x400, 0x450, 0x6000, 10, Kind::Jump, 0x488, false, false},
        {0x400, 0x46C, 0x4E68, 4, Kind::ExceptionSite, 0, false, false},
        {0x400, 0x46E, 0x23C8, 20, Kind::Plain, 0, false, false},
        {0x400, 0x488, 0x4DF9, 12, Kind::Plain, 0, false, false},
        {0x400, 0x48E, 0x4EF9, 12, Kind::Jump, 0x6B8, false, false},
        {0x400, 0x6BE, 0x2010, 12, Kind::Plain, 0, false, false},
        {0x400, 0x6C0, 0x4840, 4, Kind::Plain, 0, false, false},
        {0x400, 0x6C2, 0x20C0, 12, Kind::Plain, 0, false, false},
        {0x400, 0x6C4, 0xB1FC, 14, Kind::Plain, 0, false, false},
        {0x400, 0x6CA, 0x65F2, 10, Kind::Branch, 0x6BE, false, false},
        {0x400, 0x6CC, 0x4ED6, 8, Kind::DynamicJump, 0, false, false},
        {0x4B4, 0x4B4, 0x08F9, 24, Kind::Plain, 0, false, false},
        {0x4B4, 0x4BC, 0x04AF, 32, Kind::Plain, 0, false, false},
        {0x4B4, 0x4C4, 0x6000, 10, Kind::Jump, 0x422, false, false},
        {0x4B4, 0x46C, 0x4E68, 4, Kind::ExceptionSite, 0, false, false},
        {0x4C8, 0x4AA, 0x33DF, 20, Kind::Plain, 0, false, false},
        {0x4C8, 0x4B0, 0x6000, 10, Kind::Jump, 0x400, true, false},
        {0x4C8, 0x4D2, 0x60C4, 10, Kind::Jump, 0x498, false, false},
        {0x4E4, 0x4B0, 0x6000, 10, Kind::Jump, 0x400, true, false},
        {0x4E4, 0x4EE, 0x60A8, 10, Kind::Jump, 0x498, false, false},
        {0x504, 0x504, 0x23FC, 28, Kind::Plain, 0, false, false},
        {0x504, 0x50E, 0x6000, 10, Kind::Jump, 0x400, true, false},
        {0x1000, 0x1000, 0x7000, 4, Kind::Plain, 0, false, false},
        {0x1000, 0x1002, 0x720F, 4, Kind::Plain, 0, false, false},
        {0x1000, 0x1004, 0x41F9, 12, Kind::Plain, 0, false, false},
        {0x1000, 0x100A, 0x43F8, 8, Kind::Plain, 0, false, false},
        {0x1000, 0x100E, 0x1018, 8, Kind::Plain, 0, false, false},
        {0x1000, 0x1010, 0x32C0, 8, Kind::Plain, 0, false, false},
        {0x1000, 0x1012, 0x51C9, 12, Kind::Branch, 0x100E, false, false},
        {0x1000, 0x1016, 0x4879, 20, Kind::Plain, 0, false, false},
        {0x1000, 0x101C, 0x3F3C, 12, Kind::Plain, 0, false, false},
        {0x1000, 0x1020, 0x4E73, 20, Kind::Return, 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << row.entry << ":" << row.address);
        const HeldInsn& i = insn(row.entry, row.address);
        EXPECT_EQ(i.opcode, row.opcode);
        EXPECT_EQ(i.cycles, row.cycles);
        EXPECT_EQ(i.kind, row.kind);
        // Other kinds carry no static target, so their target field is not compared.
        if (row.kind == Kind::Branch || row.kind == Kind::Jump) {
            EXPECT_EQ(i.target, row.target);
        }
        EXPECT_EQ(i.target_nested, row.target_nested);
        EXPECT_EQ(i.next_nested, row.next_nested);
    }
}

TEST_F(SkeletonProgram, CopiesAreOwnedByTheLowerEntryAndTablesByEntries)
{
    // Reads owner without a bounds check, so it is used only on addresses that some routine owns.
    auto owner_of = [&](uint32_t a) { return program.routines[static_cast<size_t>(owner[a / 2])].entry; };
    EXPECT_EQ(owner_of(0x400), 0x400u);
    EXPECT_EQ(owner_of(0x422), 0x400u);  // M_0004B4 holds a copy
    EXPECT_EQ(owner_of(0x498), 0x4C8u);  // held by M_0004C8 and M_0004E4
    EXPECT_EQ(owner_of(0x4B4), 0x4B4u);
    // M_0004B4 does not hold 0x400..0x41A: entering it there is a bad entry.
    for (const HeldInsn& i : routine(0x4B4).insns)
        EXPECT_GE(i.address, 0x422u);
}

TEST_F(SkeletonProgram, EmissionFollowsTheWalk)
{
    // Here the walk emits the routines in ascending entry order.
    const std::vector<uint32_t> expected = {0x400, 0x4B4, 0x4C8, 0x4E4, 0x504, 0x52C, 0x54C,
                                            0x570, 0x596, 0x5C0, 0x5DA, 0x5FE, 0x1000};
    EXPECT_EQ(program.emission, expected);
}

}  // namespace
