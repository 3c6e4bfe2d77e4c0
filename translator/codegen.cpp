#include "translator.h"

#include <cstdarg>
#include <cstdio>

namespace {

void put(std::string* s, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    *s += line;
}

const char* const kAbortCheck = "if (rc_abort[rc_cpu] | rc_unwind) return;";

void step(std::string* s, uint32_t address, uint16_t opcode, const char* handler, int cycles)
{
    put(s, "    m68ki_cpu.pc = 0x%06X; m68ki_cpu.ir = 0x%04X; %s();", address + 2, opcode, handler);
    if (cycles)
        put(s, " m68ki_remaining_cycles -= %d;", cycles);
    put(s, "\n");
}

void yield_check(std::string* s)
{
    put(s, "    if (m68ki_remaining_cycles <= 0) { rc_yield(); %s }\n", kAbortCheck);
}

void nested_jump(std::string* s, char prefix, uint32_t target, const char* indent)
{
    put(s, "%sif (rc_depth >= kRcDepthLimit) { rc_mismatch(kRcKeyJumpTooDeep); return; }\n", indent);
    put(s, "%s++rc_depth; %c_%06X(0x%06X); --rc_depth; return;\n", indent, prefix, target, target);
}

void return_check(std::string* s, uint32_t next)
{
    put(s, "    %s\n", kAbortCheck);
    put(s, "    if (m68ki_cpu.pc != 0x%06X || m68ki_cpu.dar[15] != sp0 + 4) { rc_mismatch(0x%06X); return; }\n",
        next, next);
}

// Where control goes after an instruction: the following instruction of the routine needs no jump.
void continue_at(std::string* s, uint32_t address, const HeldInsn* following)
{
    if (!following || following->address != address)
        put(s, "    goto a%06X;\n", address);
}

void emit_routine(std::string* s, char prefix, const Routine* r)
{
    bool calls = false;
    for (const HeldInsn& i : r->insns)
        calls |= i.kind == Kind::StaticCall || i.kind == Kind::InlineCall;

    put(s, "\nvoid %c_%06X(uint32_t entry)\n{\n", prefix, r->entry);
    if (calls)
        put(s, "    uint32_t sp0;\n");
    put(s, "    switch (entry) {\n");
    for (const HeldInsn& i : r->insns)
        put(s, "    case 0x%06X: goto a%06X;\n", i.address, i.address);
    put(s, "    default: rc_bad_entry(entry); return;\n    }\n");

    for (size_t k = 0; k < r->insns.size(); ++k) {
        const HeldInsn& i = r->insns[k];
        const HeldInsn* following = k + 1 < r->insns.size() ? &r->insns[k + 1] : nullptr;
        uint32_t next = i.address + i.length;
        put(s, "a%06X:\n", i.address);
        if (i.hook.empty()) {
            step(s, i.address, i.opcode, i.handler, i.cycles);
        } else if (i.hook_replaces_step) {
            // The replacing hook finds PC and IR as a handler would.
            put(s, "    m68ki_cpu.pc = 0x%06X; m68ki_cpu.ir = 0x%04X; %s();\n", i.address + 2, i.opcode,
                i.hook.c_str());
        } else {
            put(s, "    %s();\n", i.hook.c_str());
            step(s, i.address, i.opcode, i.handler, i.cycles);
        }
        switch (i.kind) {
        case Kind::Return:
            put(s, "    if (m68ki_remaining_cycles <= 0) rc_yield();\n    return;\n");
            continue;
        case Kind::DynamicJump:
            yield_check(s);
            put(s, "    rc_jump_dyn();\n    return;\n");
            continue;
        case Kind::ExceptionSite:
            put(s, "    if (m68ki_cpu.pc != 0x%06X) { rc_exception(0x%06X); %s }\n", next, next, kAbortCheck);
            put(s, "    else if (m68ki_remaining_cycles <= 0) { rc_yield(); %s }\n", kAbortCheck);
            break;
        case Kind::DynamicCall:
            yield_check(s);
            put(s, "    rc_call_dyn(0x%06X);\n    %s\n", next, kAbortCheck);
            break;
        case Kind::StaticCall:
            yield_check(s);
            put(s, "    if (rc_depth >= kRcDepthLimit) { rc_mismatch(kRcKeyCallTooDeep); return; }\n");
            put(s, "    sp0 = m68ki_cpu.dar[15];\n");
            put(s, "    ++rc_depth; %c_%06X(0x%06X); --rc_depth;\n", prefix, i.target, i.target);
            return_check(s, next);
            break;
        case Kind::InlineCall:
            yield_check(s);
            put(s, "    if (rc_depth >= kRcDepthLimit) { rc_mismatch(kRcKeyCallTooDeep); return; }\n");
            put(s, "    sp0 = m68ki_cpu.dar[15];\n    ++rc_depth;\n");
            step(s, i.inline_rts, 0x4E75, i.rts_handler, i.rts_cycles);
            put(s, "    if (m68ki_remaining_cycles <= 0) rc_yield();\n    --rc_depth;\n");
            return_check(s, next);
            break;
        case Kind::Jump:
            yield_check(s);
            if (i.target_nested)
                nested_jump(s, prefix, i.target, "    ");
            else
                continue_at(s, i.target, following);
            continue;
        case Kind::Branch:
            yield_check(s);
            if (i.target_nested) {
                put(s, "    if (m68ki_cpu.pc == 0x%06X) {\n", i.target);
                nested_jump(s, prefix, i.target, "        ");
                put(s, "    }\n");
            } else {
                put(s, "    if (m68ki_cpu.pc == 0x%06X) goto a%06X;\n", i.target, i.target);
            }
            break;
        case Kind::Plain:
            yield_check(s);
            break;
        }
        // Every kind that reaches here continues at the next instruction.
        if (i.next_nested)
            nested_jump(s, prefix, next, "    ");
        else
            continue_at(s, next, following);
    }
    put(s, "}\n");
}

void emit_table(std::string* s, const Program* p, char prefix)
{
    put(s, "\nextern const TranslatedRoutine %c_table[0x20000];\n", prefix);
    put(s, "const TranslatedRoutine %c_table[0x20000] = {", prefix);
    if (p) {
        std::vector<int> owner = tr_owner_table(p);
        size_t last = owner.size();
        while (last > 0 && owner[last - 1] < 0)
            --last;
        for (size_t k = 0; k < last; ++k) {
            if (k % 8 == 0)
                put(s, "\n   ");
            if (owner[k] < 0)
                put(s, " nullptr,");
            else
                put(s, " %c_%06X,", prefix, p->routines[static_cast<size_t>(owner[k])].entry);
        }
    }
    put(s, "\n};\n");
}

}  // namespace

std::string tr_emit_source(const Program* main_program, const Program* sub_program)
{
    std::string s;
    put(&s, "// Generated at build time from the program images. Do not edit.\n");
    put(&s, "#include \"runtime.h\"\n#include \"m68kops.h\"\n");
    const Program* programs[2] = {main_program, sub_program};
    for (const Program* p : programs) {
        if (!p)
            continue;
        for (const Routine& r : p->routines) {
            put(&s, "void %c_%06X(uint32_t entry);\n", p->prefix, r.entry);
            for (const HeldInsn& i : r.insns)
                if (!i.hook.empty())
                    put(&s, "void %s(void);\n", i.hook.c_str());
        }
    }
    auto find = [](const Program* p, uint32_t e) -> const Routine* {
        for (const Routine& r : p->routines)
            if (r.entry == e)
                return &r;
        return nullptr;
    };
    for (const Program* p : programs) {
        if (!p)
            continue;
        for (uint32_t e : p->emission)
            emit_routine(&s, p->prefix, find(p, e));
    }
    if (main_program)
        for (const Routine& r : main_program->routines)
            if (r.hooked)
                emit_routine(&s, main_program->prefix, &r);
    emit_table(&s, main_program, 'M');
    emit_table(&s, sub_program, 'S');
    return s;
}
