// The live console run: the console machine with its own saved CPU context, run between arcade frames
// on the capture's ROM image, and its snapshot file, one block of little-endian fields.
#include "novadeck/nd_live.h"

#include <cstdio>
#include <cstring>

#include "files.h"
#include "m68k.h"
#include "novadeck/nd_capture.h"
#include "novadeck/nd_machine.h"
#include "novadeck/nd_sound.h"

namespace {

// The snapshot's layout.
constexpr uint32_t kMagic = 0x4E44534E;  // "NSDN"
constexpr uint32_t kVersion = 1;
// Each offset is the one before plus that field's size: RAM's 0x10000 bytes from 8 end at 0x10008,
// CRAM's 64 words take 128 bytes from 0x20008 to 0x20088, and the 20 CPU longs take 80 bytes from
// 0x200FC to 0x2014C.
constexpr int kAtRam = 8;
constexpr int kAtVram = 0x10008;
constexpr int kAtCram = 0x20008;
constexpr int kAtVsram = 0x20088;
constexpr int kAtRegs = 0x200D8;
constexpr int kAtCmdCode = 0x200F0;
constexpr int kAtCmdAddr = 0x200F2;
constexpr int kAtCmdPending = 0x200F4;
constexpr int kAtCurFrame = 0x200F8;
constexpr int kAtCpu = 0x200FC;
constexpr int kAtZram = 0x2014C;
constexpr int kAtPadTh = 0x2214C;
constexpr int kAtPadCtrl = 0x2214D;
constexpr int kAtZero = 0x2214E;
constexpr int kAtVint = 0x22150;
constexpr int kAtFill = 0x22154;
// The last field's four bytes end exactly at the snapshot size, so a field added or resized
// without moving the others fails to compile.
static_assert(kAtFill + 4 == kNdSnapshotSize, "the snapshot's fields fill it");
static_assert(sizeof nd_machine.zram == 0x2000 && sizeof nd_machine.cram == 128 && sizeof nd_machine.vsram == 80,
              "the machine's memories have the snapshot's sizes");

// The CPU registers in the file's order: D0-D7, A0-A7, PC, SR, USP, ISP.
constexpr int kCpuRegs[20] = {
    M68K_REG_D0, M68K_REG_D1, M68K_REG_D2, M68K_REG_D3, M68K_REG_D4, M68K_REG_D5, M68K_REG_D6,
    M68K_REG_D7, M68K_REG_A0, M68K_REG_A1, M68K_REG_A2, M68K_REG_A3, M68K_REG_A4, M68K_REG_A5,
    M68K_REG_A6, M68K_REG_A7, M68K_REG_PC, M68K_REG_SR, M68K_REG_USP, M68K_REG_ISP,
};
// Positions in kCpuRegs, hence in the file's CPU block, not core register ids.
constexpr int kRegPc = 16, kRegSr = 17, kRegUsp = 18, kRegIsp = 19;
// damaged() refuses any saved status register with a bit outside this mask.
constexpr uint32_t kSrBits = 0xA71F;     // the bits a 68000's status register has
constexpr uint32_t kSupervisor = 0x2000;
// Saving overwrites this byte with the driver's last song, and loading queues the byte, so the
// music resumes.
constexpr int kMusicByte = 0x1FFF;       // the last byte of the Z80 RAM shadow carries the music command

// The boot script: frames 300-304 and 360-364 Start, 420-424 Down, 470-474 Start.
constexpr int kBootFrames = 900;
// Buttons held for kPressFrames frames starting at frame `from`.
struct Press {
    uint32_t from;
    uint8_t buttons;
};
// Traced: frame 362 gives Start, frame 365 gives 0, frame 420 gives Down.
constexpr Press kBootPresses[] = {{300, ND_START}, {360, ND_START}, {420, ND_DOWN}, {470, ND_START}};
constexpr uint32_t kPressFrames = 5;

// The console's CPU context between runs: enter() installs it in the shared core and leave()
// copies the core back into it.
m68ki_cpu_core live_ctx;
// Set by a boot that reached the menu or by a good load; cleared by ndlive_stop.
int live_on;
// One buffer that save and load both fill, field by field at the offsets above.
uint8_t block[kNdSnapshotSize];

bool rom_ready(void) { return ndgfx && ndgfx->rom && ndgfx->rom_size > 0; }

// The console takes over the shared core and the bus for as long as it runs.
void enter(void) {
    // The ROM is lent and the bus installed before the context comes in, so the first instruction
    // fetch goes through the console's map.
    nd_set_rom(ndgfx->rom, static_cast<uint32_t>(ndgfx->rom_size));
    vrc_alt_bus = &nd_bus;
    nd_snd_live = 1;
    m68k_set_context(&live_ctx);
}

void leave(void) {
    // The context is saved first, while the core still holds the console's registers.
    m68k_get_context(&live_ctx);
    vrc_alt_bus = nullptr;
    nd_snd_live = 0;
    nd_set_rom(nullptr, 0);
}

void run(int buttons, NdDraw draw) {
    nd_buttons = static_cast<uint8_t>(buttons);
    // nd_run_frame does not count frames, so the count is kept here.
    nd_run_frame(draw);
    ++nd_machine.cur_frame;
}

uint8_t boot_buttons(uint32_t frame) {
    // The first press whose five-frame window holds the frame wins; frames in no window get no
    // buttons.
    for (const Press& p : kBootPresses)
        if (frame >= p.from && frame < p.from + kPressFrames) return p.buttons;
    return 0;
}

// A song the console driver plays, or 0 for none.
bool is_music(unsigned byte) { return byte == 0 || (byte >= 0x81 && byte <= 0x8A); }

void queue_music(int music) {
    // 0 stands for no song, so it sends no command.
    if (music) ndsnd_command(music);
}

// Snapshot fields are little-endian whatever the host's order.
void put16(int at, unsigned v) {
    block[at] = static_cast<uint8_t>(v);
    block[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(int at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
}
unsigned get16(int at) { return static_cast<unsigned>(block[at] | block[at + 1] << 8); }
uint32_t get32(int at) { return get16(at) | static_cast<uint32_t>(get16(at + 2)) << 16; }

void put_words(int at, const uint16_t* words, int n) {
    for (int i = 0; i < n; ++i) put16(at + 2 * i, words[i]);
}
void get_words(int at, uint16_t* words, int n) {
    for (int i = 0; i < n; ++i) words[i] = static_cast<uint16_t>(get16(at + 2 * i));
}

int refuse(char* msg, int msg_size, const char* path, const char* why) {
    // msg may be null or empty; the 0 returned is the caller's failure result.
    if (msg && msg_size > 0) std::snprintf(msg, static_cast<size_t>(msg_size), "%s: %s", path, why);
    return 0;
}

// Reads a whole snapshot into the block: exactly its size, no more and no less.
const char* read_block(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return "cannot be opened";
    const size_t n = std::fread(block, 1, sizeof block, f);
    // One more byte is looked for only after a full read, so a short file is never also called
    // longer.
    const bool longer = n == sizeof block && std::fgetc(f) != EOF;
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    // A read error is reported before the size, since a failed read also comes out short.
    if (failed) return "cannot be read";
    if (n < sizeof block) return "is cut short";
    if (longer) return "is longer than a snapshot";
    return nullptr;
}

// Why the block in memory cannot be a state of the console, or null. A snapshot carries no checksum;
// what is checked is every field that a running console can only hold in some values.
const char* damaged(void) {
    if (get32(0) != kMagic) return "is not a console snapshot";
    if (get32(4) != kVersion) return "is a snapshot of another version";
    const uint32_t pc = get32(kAtCpu + 4 * kRegPc);
    const uint32_t sr = get32(kAtCpu + 4 * kRegSr);
    const uint32_t a7 = get32(kAtCpu + 4 * M68K_REG_A7);
    // A7 must equal the stack pointer the supervisor bit selects: with SR 0x2700 the ISP, with SR
    // 0x0000 the USP.
    const uint32_t active_sp = get32(kAtCpu + 4 * ((sr & kSupervisor) ? kRegIsp : kRegUsp));
    if ((pc & 1) || (sr & ~kSrBits) || a7 != active_sp)
        return "is damaged: the console's processor state in it is impossible";
    // Each bound is the widest its field can hold: a six-bit access code, flags of 0 or 1, only
    // bit 6 of TH, and the reserved word 0.
    if (get16(kAtCmdCode) > 0x3F || get32(kAtCmdPending) > 1 || get32(kAtVint) > 1 || get32(kAtFill) > 1 ||
        (block[kAtPadTh] & ~0x40) || get16(kAtZero) != 0)
        return "is damaged: the console's video or controller state in it is impossible";
    if (!is_music(block[kAtZram + kMusicByte])) return "is damaged: it names no song the console can play";
    return nullptr;
}

}  // namespace

int ndlive_boot(void) {
    if (!rom_ready()) return 0;
    // No enter() here: nd_power_on resets the shared core itself, and leave() then stores that
    // fresh context in live_ctx.
    nd_set_rom(ndgfx->rom, static_cast<uint32_t>(ndgfx->rom_size));
    vrc_alt_bus = &nd_bus;
    // The sound driver is booted before nd_snd_live is set, so the first frame's Z80 writes reach
    // a ready driver.
    ndsnd_boot(ndgfx->rom, ndgfx->rom_size);
    nd_snd_live = 1;
    nd_power_on();
    // Stops at the menu or after 900 frames; a game that never reaches the menu leaves the live
    // run off.
    while (nd_machine.cur_frame < kBootFrames && ndlive_state() != kNdMenuState)
        run(boot_buttons(nd_machine.cur_frame), ND_RUN_ONLY);
    leave();
    // Queued after leave(), when the console no longer holds the core or the bus.
    queue_music(ndsnd_last_music());
    live_on = ndlive_state() == kNdMenuState;
    return live_on;
}

void ndlive_frame(int buttons, uint32_t* picture) {
    // Without the ROM the frame is skipped even when the run is on.
    if (!live_on || !rom_ready()) return;
    enter();
    run(buttons, picture ? ND_DRAW : ND_RUN_ONLY);
    if (picture) nd_picture(picture);
    leave();
}

void ndlive_frames(int n) {
    if (!live_on || !rom_ready()) return;
    enter();
    for (int i = 0; i < n; ++i) run(0, ND_RUN_ONLY);
    leave();
}

int ndlive_state(void) { return static_cast<int>(ndlive_r16(kNdStateWord)); }

unsigned ndlive_r16(unsigned offset) {
    // Each byte is masked on its own, so offset 0xFFFF reads its high byte from 0xFFFF and its low
    // byte from 0x0000.
    return static_cast<unsigned>(nd_machine.ram[offset & 0xFFFF] << 8 | nd_machine.ram[(offset + 1) & 0xFFFF]);
}

uint32_t ndlive_r32(unsigned offset) {
    return static_cast<uint32_t>(ndlive_r16(offset)) << 16 | ndlive_r16(offset + 2);
}

void ndlive_w16(unsigned offset, unsigned value) {
    nd_machine.ram[offset & 0xFFFF] = static_cast<uint8_t>(value >> 8);
    nd_machine.ram[(offset + 1) & 0xFFFF] = static_cast<uint8_t>(value);
}

void ndlive_w32(unsigned offset, uint32_t value) {
    ndlive_w16(offset, value >> 16);
    ndlive_w16(offset + 2, value & 0xFFFF);
}

int ndlive_save(const char* path, char* msg, int msg_size) {
    // Refused while off: the machine may hold no game, or a stopped one.
    if (!live_on) return refuse(msg, msg_size, path, "the console game is not running");
    const NdMachine& m = nd_machine;
    put32(0, kMagic);
    put32(4, kVersion);
    std::memcpy(block + kAtRam, m.ram, sizeof m.ram);
    std::memcpy(block + kAtVram, m.vram, sizeof m.vram);
    put_words(kAtCram, m.cram, 64);
    put_words(kAtVsram, m.vsram, 40);
    std::memcpy(block + kAtRegs, m.reg, sizeof m.reg);
    put16(kAtCmdCode, m.cmd_code);
    put16(kAtCmdAddr, m.cmd_addr);
    put32(kAtCmdPending, m.cmd_pending);
    put32(kAtCurFrame, m.cur_frame);
    for (int i = 0; i < 20; ++i) put32(kAtCpu + 4 * i, m68k_get_reg(&live_ctx, kCpuRegs[i]));
    std::memcpy(block + kAtZram, m.zram, sizeof m.zram);
    // Replaces the shadow's last byte in the block only; nd_machine.zram is unchanged.
    block[kAtZram + kMusicByte] = static_cast<uint8_t>(ndsnd_last_music());
    block[kAtPadTh] = m.pad_th;
    block[kAtPadCtrl] = m.pad_ctrl;
    // Always 0; damaged() refuses a block where it is not.
    put16(kAtZero, 0);
    put32(kAtVint, m.vint_pending);
    put32(kAtFill, m.dma_fill_pending);
    // Returns the file writer's result, with its message in msg on failure.
    return vrc_file_replace(path, block, sizeof block, 0, msg, msg_size);
}

int ndlive_load(const char* path, char* msg, int msg_size) {
    // The file is read and checked before nd_machine or the core is touched, so a refusal leaves
    // the running game as it was.
    if (!rom_ready()) return refuse(msg, msg_size, path, "no console ROM image to run it on");
    if (const char* why = read_block(path)) return refuse(msg, msg_size, path, why);
    if (const char* why = damaged()) return refuse(msg, msg_size, path, why);

    nd_set_rom(ndgfx->rom, static_cast<uint32_t>(ndgfx->rom_size));
    vrc_alt_bus = &nd_bus;
    // Resets the core before the saved registers are written into it; leave() then stores them in
    // live_ctx.
    nd_power_on();
    NdMachine& m = nd_machine;
    std::memcpy(m.ram, block + kAtRam, sizeof m.ram);
    std::memcpy(m.vram, block + kAtVram, sizeof m.vram);
    get_words(kAtCram, m.cram, 64);
    get_words(kAtVsram, m.vsram, 40);
    std::memcpy(m.reg, block + kAtRegs, sizeof m.reg);
    m.cmd_code = static_cast<uint16_t>(get16(kAtCmdCode));
    m.cmd_addr = static_cast<uint16_t>(get16(kAtCmdAddr));
    m.cmd_pending = get32(kAtCmdPending);
    m.cur_frame = get32(kAtCurFrame);
    for (int i = 0; i < 20; ++i) m68k_set_reg(kCpuRegs[i], get32(kAtCpu + 4 * i));
    // The CPU resumes between two frames, not out of a reset: the reset's own cycles are not charged.
    m68ki_cpu.reset_cycles = 0;
    std::memcpy(m.zram, block + kAtZram, sizeof m.zram);
    m.pad_th = block[kAtPadTh];
    m.pad_ctrl = block[kAtPadCtrl];
    ndsnd_boot(ndgfx->rom, ndgfx->rom_size);
    // The driver is booted afresh before the saved song is queued, so the song starts from its
    // beginning.
    queue_music(block[kAtZram + kMusicByte]);
    m.vint_pending = get32(kAtVint);
    m.dma_fill_pending = get32(kAtFill);
    leave();
    // Set only at the end, after every field is restored.
    live_on = 1;
    return 1;
}

int ndlive_saved(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    uint8_t head[4];
    const bool ok = std::fread(head, 1, sizeof head, f) == sizeof head;
    std::fclose(f);
    // Only the little-endian magic is compared; a file that passes may still be refused by
    // ndlive_load.
    return ok && (head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24) == kMagic;
}

// The machine's RAM is kept, so the accessors still read the last state.
void ndlive_stop(void) { live_on = 0; }
