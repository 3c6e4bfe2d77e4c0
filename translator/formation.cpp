/*
 * Turns a 68000 image and its entry set into routines, each holding the instructions reachable
 * from one entry without stepping into another. decode reads one instruction and how control
 * leaves it; form_routine walks those exits with a worklist, stopping at other entries unless held
 * inline and marking such sides nested. tr_form_program checks the inputs, forms routines in
 * ascending entry order, attaches hooks and orders emission through tr_callees; tr_find_entries
 * reuses decode to propose entries.
 */
#include "translator.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace {

// Entries and held instructions must lie below this; the owner table has one slot per even address
// under it.
constexpr uint32_t kTableLimit = 0x40000;

// entries and inline_held are filled before any routine is formed, since leaves and the Call case
// read them.
struct Context {
    const ProgramInput* in;
    OpcodeLookup lookup;
    std::set<uint32_t> entries;
    std::set<std::pair<uint32_t, uint32_t>> inline_held;
    std::string* error;
};

bool fail(Context* c, const char* what, uint32_t address)
{
    char text[160];
    // E.g. "M program: flow reaches ILLEGAL at 0x001234"; a longer text is cut to the buffer.
    std::snprintf(text, sizeof text, "%c program: %s at 0x%06X", c->in->prefix, what, address);
    *c->error = text;
    return false;
}

uint16_t word_at(const Context* c, uint32_t a)
{
    return static_cast<uint16_t>(c->in->image[a] << 8 | c->in->image[a + 1]);
}

bool readable(const Context* c, uint32_t a, uint32_t n)
{
    // Compares n with the room left rather than forming a + n, which could wrap; with image_size
    // 0x100, a = 0xFE admits n = 2, not 4.
    return a < c->in->image_size && n <= c->in->image_size - a;
}

bool is_exception_site(uint16_t op)
{
    // E.g. 0x82C3 & 0xF1C0 gives 0x80C0, so that word counts as DIVU.
    return (op & 0xF1C0) == 0x80C0     // DIVU
        || (op & 0xF1C0) == 0x81C0     // DIVS
        || (op & 0xFFF0) == 0x4E40     // TRAP
        || (op & 0xFFF0) == 0x4E60     // MOVE USP
        || op == 0x4E72 || op == 0x4E70  // STOP, RESET
        // These can raise an exception or let an interrupt in through SR as well; the exception
        // sequence covers them exactly.
        || (op & 0xF1C0) == 0x4180     // CHK
        || op == 0x4E76                // TRAPV
        || (op & 0xFFC0) == 0x46C0     // MOVE to SR
        || op == 0x027C || op == 0x0A7C || op == 0x007C;  // ANDI, EORI, ORI to SR
}

// Reads one instruction and how control leaves it, independent of the routine holding it.
bool decode(Context* c, uint32_t a, HeldInsn* out)
{
    if (a & 1)
        return fail(c, "flow reaches an odd address", a);
    if (!readable(c, a, 2))
        return fail(c, "flow leaves the image", a);
    uint16_t op = word_at(c, a);
    OpcodeFacts facts = c->lookup(op);
    if (!facts.handler)
        return fail(c, "flow reaches a word that is no instruction", a);
    // The extension words read below are covered only by this check on the core's length.
    if (!readable(c, a, static_cast<uint32_t>(facts.length)))
        return fail(c, "an instruction runs past the image", a);

    *out = HeldInsn{};
    out->address = a;
    out->opcode = op;
    out->length = static_cast<uint8_t>(facts.length);
    out->cycles = static_cast<uint8_t>(facts.cycles);
    out->handler = facts.handler;
    out->flow = Flow::Plain;

    // Condition 0 is BRA, 1 is BSR. A zero 8-bit displacement means a 16-bit one follows; both
    // count from a + 2, so 0x6006 at 0x1000 targets 0x1008.
    if ((op & 0xF000) == 0x6000) {
        int cond = (op >> 8) & 0xF;
        int8_t d8 = static_cast<int8_t>(op & 0xFF);
        int32_t disp = d8 != 0 ? d8 : static_cast<int16_t>(word_at(c, a + 2));
        out->target = (a + 2 + static_cast<uint32_t>(disp)) & 0xFFFFFF;
        out->flow = cond == 0 ? Flow::Jump : cond == 1 ? Flow::Call : Flow::Branch;
    } else if ((op & 0xF0F8) == 0x50C8) {
        out->target = (a + 2 + static_cast<uint32_t>(static_cast<int16_t>(word_at(c, a + 2)))) & 0xFFFFFF;
        out->flow = Flow::Branch;
    } else if (op == 0x4EF9 || op == 0x4EB9) {
        out->target = (static_cast<uint32_t>(word_at(c, a + 2)) << 16 | word_at(c, a + 4)) & 0xFFFFFF;
        out->flow = op == 0x4EF9 ? Flow::Jump : Flow::Call;
    } else if ((op & 0xFFF8) == 0x4ED0 || (op & 0xFFF8) == 0x4EF0) {
        out->flow = Flow::DynamicJump;
    } else if ((op & 0xFFF8) == 0x4E90 || (op & 0xFFF8) == 0x4EB0) {
        out->flow = Flow::DynamicCall;
    } else if ((op & 0xFFC0) == 0x4EC0 || (op & 0xFFC0) == 0x4E80) {
        return fail(c, "a JMP or JSR addressing form that translated code does not take", a);
    } else if (op == 0x4E75 || op == 0x4E73 || op == 0x4E77) {
        out->flow = Flow::Return;
    } else if (op == 0x4AFC) {
        return fail(c, "flow reaches ILLEGAL", a);
    } else if (is_exception_site(op)) {
        out->flow = Flow::ExceptionSite;
    }
    return true;
}

// Whether control can go on to the next instruction, and to the instruction's target, within the flow of
// the program (calls' targets are other routines and are not followed).
bool reaches_next(Flow f)
{
    // Call is here because control comes back after the callee; its target is not in
    // reaches_target.
    return f == Flow::Plain || f == Flow::ExceptionSite || f == Flow::DynamicCall || f == Flow::Branch ||
           f == Flow::Call;
}

bool reaches_target(Flow f)
{
    return f == Flow::Branch || f == Flow::Jump;
}

// Control reaching s from within routine e leaves e when s is another routine's entry that e does not
// hold inline.
bool leaves(const Context* c, uint32_t e, uint32_t s)
{
    // The routine's own entry never counts, so a loop to the top stays inside; routine 0x1000
    // branching to entry 0x1200 leaves unless (0x1000, 0x1200) is held inline.
    return s != e && c->entries.count(s) && !c->inline_held.count({e, s});
}

// Depth-first worklist; held, keyed by address, dedupes visits and gives ascending order. r is
// written only on success.
bool form_routine(Context* c, uint32_t entry, Routine* r)
{
    std::map<uint32_t, HeldInsn> held;
    std::vector<uint32_t> work{entry};
    while (!work.empty()) {
        uint32_t a = work.back();
        work.pop_back();
        if (held.count(a))
            continue;
        HeldInsn insn;
        if (!decode(c, a, &insn))
            return false;
        uint32_t next = a + insn.length;
        switch (insn.flow) {
        case Flow::Plain:
            insn.kind = Kind::Plain;
            break;
        case Flow::ExceptionSite:
            insn.kind = Kind::ExceptionSite;
            break;
        case Flow::DynamicCall:
            insn.kind = Kind::DynamicCall;
            break;
        case Flow::Branch:
            insn.kind = Kind::Branch;
            break;
        case Flow::Jump:
            insn.kind = Kind::Jump;
            break;
        case Flow::Return:
            insn.kind = Kind::Return;
            break;
        case Flow::DynamicJump:
            insn.kind = Kind::DynamicJump;
            break;
        case Flow::Call:
            // The held target must be a lone RTS; its handler and charge go on the caller, and the
            // target is never walked.
            if (c->inline_held.count({entry, insn.target})) {
                uint32_t t = insn.target;
                if (!readable(c, t, 2) || word_at(c, t) != 0x4E75)
                    return fail(c, "a call held inline does not reach a lone RTS", a);
                OpcodeFacts rts = c->lookup(0x4E75);
                insn.kind = Kind::InlineCall;
                insn.inline_rts = t;
                insn.rts_handler = rts.handler;
                insn.rts_cycles = static_cast<uint8_t>(rts.cycles);
            } else if (!c->entries.count(insn.target)) {
                return fail(c, "a call target is not an entry", a);
            } else {
                insn.kind = Kind::StaticCall;
            }
            break;
        }
        if (reaches_target(insn.flow)) {
            // A side into another routine's entry is flagged and not walked, so that code belongs
            // to its own routine only.
            insn.target_nested = leaves(c, entry, insn.target);
            if (!insn.target_nested)
                work.push_back(insn.target);
        }
        if (reaches_next(insn.flow)) {
            insn.next_nested = leaves(c, entry, next);
            if (!insn.next_nested)
                work.push_back(next);
        }
        held[a] = insn;
    }
    r->entry = entry;
    r->insns.clear();
    for (auto& kv : held)
        r->insns.push_back(kv.second);
    return true;
}

}  // namespace

// The linear dedupe keeps each address at its first site in address order; inline calls add
// nothing.
std::vector<uint32_t> tr_callees(const Routine* routine)
{
    std::vector<uint32_t> out;
    auto add = [&out](uint32_t t) {
        if (std::find(out.begin(), out.end(), t) == out.end())
            out.push_back(t);
    };
    for (const HeldInsn& i : routine->insns) {
        if (i.kind == Kind::StaticCall || i.target_nested)
            add(i.target);
        if (i.next_nested)
            add(i.address + i.length);
    }
    return out;
}

bool tr_form_program(const ProgramInput* in, OpcodeLookup lookup, Program* out, std::string* error)
{
    Context c{in, lookup, {}, {}, error};
    for (uint32_t e : in->entries) {
        // An entry must be even, inside the image and below kTableLimit; duplicates collapse in
        // the set.
        if ((e & 1) || e >= in->image_size || e >= kTableLimit)
            return fail(&c, "an entry lies outside the translatable range", e);
        c.entries.insert(e);
    }
    for (auto& h : in->inline_holdings) {
        // The error names the held side.
        if (!c.entries.count(h.first) || !c.entries.count(h.second))
            return fail(&c, "an inline holding names an address that is no entry", h.second);
        c.inline_held.insert(h);
    }
    std::set<uint32_t> hooked(in->hooked.begin(), in->hooked.end());
    for (uint32_t h : hooked)
        if (!c.entries.count(h))
            return fail(&c, "a hooked routine is no entry", h);
    for (const HookSite& site : in->hooks)
        if (!hooked.count(site.routine))
            return fail(&c, "a hook lies in a routine not marked hooked", site.address);

    out->prefix = in->prefix;
    out->routines.clear();
    out->emission.clear();
    std::map<uint32_t, size_t> index;
    // std::set iterates ascending, giving the ascending entry order that Program.routines promises
    // and tr_owner_table relies on.
    for (uint32_t e : c.entries) {
        Routine r;
        if (!form_routine(&c, e, &r))
            return false;
        r.hooked = hooked.count(e) != 0;
        for (const HookSite& site : in->hooks) {
            if (site.routine != e)
                continue;
            HeldInsn* at = nullptr;
            for (HeldInsn& i : r.insns)
                if (i.address == site.address)
                    at = &i;
            // A hook address outside the routine, or a second hook on one instruction, fails.
            if (!at || !at->hook.empty())
                return fail(&c, "a hook site is not an instruction of its routine, or has two hooks", site.address);
            at->hook = site.function;
            at->hook_replaces_step = site.replaces_step;
        }
        // An entry below the limit can still reach code past it.
        for (const HeldInsn& i : r.insns)
            if (i.address >= kTableLimit)
                return fail(&c, "a routine holds an instruction beyond the routine table", i.address);
        index[e] = out->routines.size();
        out->routines.push_back(std::move(r));
    }

    // The walk: each routine in entry order, then what it calls or jumps into, by site order.
    std::set<uint32_t> written;
    auto write = [&](uint32_t e) {
        if (!hooked.count(e) && written.insert(e).second)
            out->emission.push_back(e);
    };
    // Each non-hooked routine is followed by its unwritten callees: routines 0x1000 (calling
    // 0x2000), 0x1800 and 0x2000 emit 0x1000, 0x2000, 0x1800.
    for (const Routine& r : out->routines) {
        if (r.hooked)
            continue;
        write(r.entry);
        for (uint32_t t : tr_callees(&r))
            write(t);
    }
    return true;
}

// Call targets found while walking become entries and are walked; branch and jump targets are
// walked without becoming entries. Any decode failure ends the search.
bool tr_find_entries(const ProgramInput* in, OpcodeLookup lookup, std::vector<uint32_t>* entries,
                     std::string* error)
{
    Context c{in, lookup, {}, {}, error};
    std::set<uint32_t> found, seen;
    std::vector<uint32_t> work;
    // Vectors 1 (reset PC) to 63; a vector is taken when it points at code inside the image.
    for (uint32_t v = 1; v < 64 && readable(&c, v * 4, 4); ++v) {
        uint32_t target = (static_cast<uint32_t>(word_at(&c, v * 4)) << 16 | word_at(&c, v * 4 + 2)) & 0xFFFFFF;
        // Targets below 0x400, odd, past kTableLimit or unreadable are skipped; found keeps shared
        // targets from being queued twice.
        if (target >= 0x400 && !(target & 1) && target < kTableLimit && readable(&c, target, 2) &&
            found.insert(target).second)
            work.push_back(target);
    }
    while (!work.empty()) {
        uint32_t a = work.back();
        work.pop_back();
        // seen stops re-decoding an address reached by several paths.
        if (!seen.insert(a).second)
            continue;
        HeldInsn insn;
        if (!decode(&c, a, &insn))
            return false;
        if (insn.flow == Flow::Call && found.insert(insn.target).second)
            work.push_back(insn.target);
        if (reaches_target(insn.flow))
            work.push_back(insn.target);
        if (reaches_next(insn.flow))
            work.push_back(a + insn.length);
    }
    entries->assign(found.begin(), found.end());
    return true;
}

std::vector<int> tr_owner_table(const Program* program)
{
    // -1 where no routine holds an address; address 0x1234 uses slot 0x91A.
    std::vector<int> owner(kTableLimit / 2, -1);
    for (size_t k = 0; k < program->routines.size(); ++k) {
        const Routine& r = program->routines[k];
        for (const HeldInsn& i : r.insns) {
            int& slot = owner[i.address / 2];
            // Routines come in ascending entry order, so the first holder is the lowest entry; an
            // address that is itself an entry belongs to that entry's routine.
            if (slot < 0 || i.address == r.entry)
                slot = static_cast<int>(k);
        }
    }
    return owner;
}
