// The Novadeck console machine on the shared 68000 core, as the console capture, the live console run
// and Original Mode use it: the console's memories, video chip and pad in one record, power-on, the
// bus to install in vrc_alt_bus, one 262-line frame with an optional drawn picture, the decoders the
// picture is made with, and the bounded reader for console ROM data.
//
// One machine exists per process, driven by one caller at a time. Running it: lend the ROM image
// (nd_set_rom), install nd_bus in vrc_alt_bus, bring in the console's CPU context (nd_power_on starts
// a fresh one), run frames, then save the context and clear vrc_alt_bus again. The machine never
// touches the arcade CPUs' saved contexts.
#pragma once

#include <cstdint>

#include "board.h"

constexpr int kNdWidth = 320;            // pixels of a drawn line (256-pixel lines leave the rest 0)
constexpr int kNdHeight = 224;           // drawn lines of a frame
constexpr int kNdSpriteEntries = 80;     // sprites in the list at most

// Pad buttons, one byte a frame; a set bit is held.
enum : uint8_t {
    ND_UP = 0x01, ND_DOWN = 0x02, ND_LEFT = 0x04, ND_RIGHT = 0x08,
    ND_A = 0x10, ND_B = 0x20, ND_C = 0x40, ND_START = 0x80,
};

// The machine's state, everything a snapshot keeps. Any content is safe to run and draw: every index
// taken from it is masked or range-checked where it is used.
struct NdMachine {
    uint8_t ram[0x10000];       // work RAM, big-endian words (68000 addresses 0xE00000-0xFFFFFF)
    uint8_t vram[0x10000];      // video RAM, big-endian words
    uint16_t cram[64];          // colour words: red in bits 1-3, green 5-7, blue 9-11
    uint16_t vsram[40];         // vertical scroll words
    uint8_t reg[24];            // video registers
    uint16_t cmd_code;          // access code CD5-CD0 in bits 0-5
    uint16_t cmd_addr;          // access address
    uint32_t cmd_pending;       // not 0: the first word of a two-word command has come
    uint32_t vint_pending;      // the vertical-interrupt flag of the status word
    uint32_t dma_fill_pending;  // not 0: a fill waits for the next data-port write
    uint32_t cur_frame;         // frames run since power-on (counted by the callers)
    uint8_t zram[0x2000];       // the 68000's shadow of the sound Z80's RAM
    uint8_t pad_th;             // the pad's TH output: bit 6 only
    uint8_t pad_ctrl;           // the byte last written to the pad's control register
};
extern NdMachine nd_machine;

extern uint8_t nd_buttons;   // pad buttons held this frame (ND_UP ...)
extern int nd_snd_live;      // set while a live run with console sound runs frames: the Z80 window and
                             // the Z80 reset line then reach the console sound driver

// Lends the console ROM image to the machine (never copied or freed here); null withdraws it, after
// which the ROM area reads 0xFF.
void nd_set_rom(const uint8_t* image, uint32_t size);

// Clears the memories, registers, command state, pad and frame count, then resets the shared 68000
// core from a cleared register file as a 68000 with its vectors read through the bus: lend the ROM
// and install nd_bus first.
void nd_power_on(void);

// The console's memory map: stored in vrc_alt_bus while the console runs.
extern const AltBus nd_bus;

// One frame: 262 lines of CPU time with the video chip's interrupts. ND_DRAW also draws lines 0-223
// into nd_pix, nd_lb_pix and the per-line plane records; ND_DRAW_NO_WINDOW draws them with the
// window plane left out.
enum NdDraw { ND_RUN_ONLY, ND_DRAW, ND_DRAW_NO_WINDOW };
void nd_run_frame(NdDraw draw);

// The last drawn frame: a CRAM index (palette line x 16 + colour) per pixel.
extern uint8_t nd_pix[kNdHeight][kNdWidth];
// Plane B alone on each drawn line, before priorities: palette line x 16 + colour, 0 transparent.
extern uint8_t nd_lb_pix[kNdHeight][kNdWidth];

// One scroll plane's geometry on a drawn line.
struct NdPlaneLine {
    int32_t hs;      // horizontal scroll, 10 bits
    int32_t vs;      // the plane's whole-screen vertical scroll, 10 bits
    int32_t nt;      // name table address in VRAM
    int32_t pw;      // width in cells: 32, 64 or 128
    int32_t ph;      // height in cells: 32, 64 or 128
};
extern NdPlaneLine nd_la[kNdHeight];   // plane A
extern NdPlaneLine nd_lb[kNdHeight];   // plane B

// A colour word as 0x00RRGGBB through the console's eight levels.
uint32_t nd_col(unsigned word);
// nd_pix through CRAM and nd_col: 320 x 224 pixels, 0x00RRGGBB, top-down.
void nd_picture(uint32_t* out);

// The pixel at plane column x and plane row y (both wrapped to the plane) of a scroll plane whose
// name table is at nt with pw x ph cells: palette line x 16 + colour, 0 where transparent.
int nd_plane_pixel(uint32_t nt, int pw, int ph, int x, int y);
// The colour value 0-15 at column x, row y (0-7, unflipped) of a tile (its low 11 bits).
int nd_tile_pixel(unsigned tile, int x, int y);

// A sprite of the list, as the line renderer takes it.
struct NdSprite {
    int x, y;         // screen column and row of its top left corner
    int w, h;         // size in cells, 1-4
    uint16_t tile;    // tile (bits 0-10), flips (11 horizontal, 12 vertical), palette (13-14), priority (15)
};
// The sprite list in list order from entry 0 along the links, at most 80 entries; returns the count.
int nd_sprites(NdSprite out[kNdSpriteEntries]);

// The big-endian value of `bytes` (1, 2 or 4) bytes at `offset` of a console ROM image: 1, or 0 with
// *value 0 when any of them lies outside the image (or the image is null).
int nd_rom_read(const uint8_t* image, uint32_t size, uint64_t offset, int bytes, uint32_t* value);
