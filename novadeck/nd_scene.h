// A captured console course's scenery, as the board's renderer reads it: road and sky colours, two
// panorama planes, and the roadside object pictures that stand in for the arcade's roadside sprites.
#pragma once

#include <cstdint>

constexpr int kNdSceneRows = 160;        // rows of each panorama plane
constexpr int kNdSceneCols = 1024;       // pixels stored per plane row
constexpr int kNdSceneMaxObjects = 32;
constexpr int kNdRaces = 7;              // console races, each with its own scene

struct NdSceneObject {
    uint32_t kind;
    int32_t width;              // pixels, positive
    int32_t height;             // pixels, positive
    int32_t anchor_x;
    int32_t anchor_y;
    const uint32_t* pixels;     // width x height, row by row; 0 transparent, 0xFF000000 | 0x00RRGGBB opaque
    int32_t ref_height;         // scales the object to the arcade sprite it replaces
};

struct NdScene {
    uint32_t ok;                                    // the scene is used only when not 0
    uint32_t road_colour[10];                       // 0x00RRGGBB
    uint32_t sky_colour;                            // 0x00RRGGBB
    int32_t b_width;                                // plane B's width: a power of two, at most 1024
    int32_t horizon_lines;                          // H: panorama rows above the horizon, at most 160
    uint32_t plane_b[kNdSceneRows][kNdSceneCols];   // farther panorama, 0x00RRGGBB
    int32_t b_xoff[kNdSceneRows];
    int32_t a_width;                                // plane A's width: a power of two, at most 1024
    uint32_t plane_a[kNdSceneRows][kNdSceneCols];   // nearer panorama, 0 transparent or 0xFF000000 | 0x00RRGGBB
    int32_t a_xoff[kNdSceneRows];
    int32_t nobj;                                   // 0..32
    NdSceneObject obj[kNdSceneMaxObjects];
};

// One scene per console race, made by the capture; null where none was captured.
extern NdScene* ndscene[kNdRaces];

// For a sprite colour 0..63: the console object kind + 1 that the game's roadside object of that
// colour stands for, or 0.
extern uint8_t nd_obj_kind[256];

// 1 while a converted console course is installed in the arcade board; the object-kind hook records
// kinds only then.
extern int32_t nd_obj_active;

// The first object of the scene with this kind and with pixels; null when none or scene is null.
const NdSceneObject* ndscene_object(const NdScene* scene, int kind);
