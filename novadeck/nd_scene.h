// A captured console course's scenery, as the board's renderer reads it: road and sky colours, two
// panorama planes, and the roadside object pictures that stand in for the arcade's roadside sprites.
#pragma once

#include <cstdint>

constexpr int kNdSceneRows = 160;        // rows of each panorama plane
constexpr int kNdSceneCols = 1024;       // pixels stored per plane row
constexpr int kNdSceneMaxObjects = 32;
constexpr int kNdRaces = 7;              // console races, each with its own scene

struct NdSceneObject {
    uint32_t kind;              // the console's object kind, 0-255
    int32_t w;                  // picture size in pixels
    int32_t h;
    int32_t x_anchor;           // picture column of the object's reference point
    int32_t y_anchor;           // picture row just above the reference point
    uint32_t* pixels;           // w x h, row by row, owned; 0 transparent, 0xFF000000 | 0x00RRGGBB opaque
    int32_t ref_h;              // the kind's picture height at the reference size step
};

struct NdScene {
    uint32_t ok;                                    // the panoramas were captured; the scene is used only then
    uint32_t colours[10];                           // ground colours, 0x00RRGGBB
    uint32_t colour48;                              // 0x00RRGGBB
    int32_t planeB_w;                               // plane B's width: a power of two, at most 1024
    int32_t horizon;                                // panorama rows above the horizon, at most 160
    uint32_t planeB[kNdSceneRows][kNdSceneCols];    // farther panorama, 0x00RRGGBB
    int32_t planeB_x[kNdSceneRows];                 // per row, the panorama column at screen column 0
    int32_t planeA_w;                               // plane A's width: a power of two, at most 1024
    uint32_t planeA[kNdSceneRows][kNdSceneCols];    // nearer panorama, 0 transparent or 0xFF000000 | 0x00RRGGBB
    int32_t planeA_x[kNdSceneRows];
    int32_t nobj;                                   // 0..32
    NdSceneObject objects[kNdSceneMaxObjects];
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
