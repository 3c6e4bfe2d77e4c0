// What the capture's own files share: the ROM verdict, the steps that take the screens' font,
// palettes and race display from the machine, and the scenery capture. Nothing outside novadeck/
// includes this (tests excepted).
#pragma once

#include <cstdint>

#include "novadeck/nd_capture.h"
#include "novadeck/nd_machine.h"
#include "novadeck/nd_scene.h"

// ---- The ROM

enum NdRomVerdict { kNdRomVerified, kNdRomOtherGame, kNdRomNotConfigured, kNdRomOtherRevision };
constexpr const char* kNdRomNotConfiguredText =
    "not configured: this build has no checksum for the console ROM (novadeck/ndrom.txt)";
NdRomVerdict nd_rom_verdict(const uint8_t* image, int32_t size);

// ---- Screens, font, palettes and race display, from the machine's memories

// Fills each 8 x 8 cell of the title's top 96 lines that is a black-and-white dither (only near-white
// and near-black pixels, and at least three rows whose white columns are exactly 0, 1, 4, 5 or
// exactly 2, 3, 6, 7) with the cell's last near-black pixel.
void nd_flatten_title(uint32_t screen[224][320]);
// The font from the glyph tiles in VRAM, the four palette lines from CRAM and the backdrop colour.
void nd_take_font(NdGfx* g);
void nd_take_palettes(NdGfx* g);
// The race display from the window's name table, CRAM and three glyph tiles in VRAM.
void nd_take_hud(NdHud* h);

// ---- Scenery and roadside objects

constexpr int kNdCourseKinds = 32;   // distinct object kinds kept per course

// A console ROM image as the scenery reads it; every read is bounded by the size.
struct NdRom {
    const uint8_t* image;
    uint32_t size;
};

// The distinct object kinds of the race's course in order of first appearance, each with the look
// value of its first group entry; the count (0 for an invalid course or a table outside the image).
int course_kinds(const NdRom& rom, int race, uint32_t kinds[kNdCourseKinds], uint32_t values[kNdCourseKinds]);
// The position of the first object of the race's course at `from` or later whose group holds the
// kind; -1 when none (or for an invalid course or a table outside the image).
int kind_next_pos(const NdRom& rom, int race, uint32_t kind, int from);

// The panoramas and ground colours of race r from the last drawn frame; returns the scene when it
// has a horizon (ok set), else null. Allocates the race's record when needed.
NdScene* nd_scene_panoramas(int race);

// The object search of one race: per kind the size step captured so far and its scene entry, per
// slot the examination's counter and last piece list.
struct NdSearch {
    int nk;
    uint32_t kind[kNdCourseKinds];
    uint32_t value[kNdCourseKinds];
    int step[kNdCourseKinds];      // best size step captured, -1 none yet, 99 not wanted
    int entry[kNdCourseKinds];     // the scene's object of the kind, -1 none yet
    uint32_t seen[9];              // examined frames in a row showing the same piece list
    uint32_t last_list[9];
};
// The kinds of the race's course with the ones not worth searching marked.
void nd_search_begin(NdSearch* s, const NdRom& rom, int race);
// Examines the nine object slots of console RAM against the live sprite list, capturing the
// pictures of objects seen whole enough at a larger size step than before.
void nd_examine_slots(NdSearch* s, const NdRom& rom, int race, NdScene* scene);
// Drives race r on from run frame *frame with B held until every wanted kind was captured close up,
// or for 7,200 frames.
void nd_object_search(const NdRom& rom, int race, NdScene* scene, int* frame);
// Gives each captured race the kinds of its course it lacks from the first other race that has them.
void nd_complete_scenes(const NdRom& rom);

// Runs one console frame of the capture (pad buttons as given) and tells the frame probe.
void nd_capture_frame(int run, int frame, uint8_t buttons, NdDraw draw);
