// State shared by the video's own source files; nothing outside the video includes this.
#pragma once

#include <cstdint>

#include "board/video.h"

// Kept by the board's frame scheduler and input mapping.
extern int vrc_frame_no;
extern int vrc_menu_last_frame;

namespace vid {

constexpr int kStride = kFrameMaxWidth;   // intermediate buffers keep this stride at every width
constexpr int kLines = kFrameHeight;
constexpr int kRoadBlankRow = 512;

// View geometry: the arcade picture spans columns g_xo .. g_xo + 319 of g_w.
extern int32_t g_xo;
extern int32_t g_w;

// Decoded at reset.
extern uint8_t tilepix[4096 * 64];
extern uint8_t tile_blank[4096];          // 1 when all 64 pixels of a tile are transparent
extern uint8_t roadgfx[513 * 512];
extern uint8_t roadruns[513 * 512];       // columns from each on showing its value, to the row's end, at most 255
extern uint8_t pal_normal[32];
extern uint8_t pal_shadow[32];
extern uint8_t pal_hilight[32];

// Converted at the start of each render; rgb_from_palette is cleared where a render overrides entries.
extern uint32_t rgb[8192];
extern bool rgb_from_palette;

// Layers of the frame being rendered.
extern uint16_t fb16[kLines][kStride];
extern uint8_t pri[kLines][kStride];
extern uint16_t sbm[kLines][kStride];
extern uint32_t ndo[kLines][kStride];
extern uint8_t ndo_pri[kLines][kStride];
extern uint8_t ndo_used;

extern int32_t title_seen;

// The passes of a render. pass_probe, when set, is called as each pass begins and once more
// with kRenderPasses as the render ends (benchmarks time the passes so).
enum {
    kPassPalette,      // palette conversion and the layer registers
    kPassClear,        // the layers' buffers cleared
    kPassRoadBack,     // the road's background fill
    kPassTileLayers,   // both tile layers
    kPassRoadFront,    // the road's pixels
    kPassText,         // the text layer, both priorities
    kPassSprites,      // the sprite list
    kPassCompose,      // every layer into 0x00RRGGBB pixels
    kRenderPasses
};
extern void (*pass_probe)(int pass);

// When set, the tile layers, the text, the road, the sprite rows and the composition are drawn by their
// generic paths alone, pixel by pixel as the board takes them; otherwise by faster paths that give the
// same pixels where their conditions hold. The tests render random frames both ways and compare them.
extern bool generic_paths;

void convert_palette(void);
// The low two bits of the road control value: 0 road 0 only, 3 road 1 only, 1 and 2 both.
int road_mode(void);
// The first shown, unhidden road line (0..223), 224 when none.
int road_horizon(void);
// The scene when it may be used: not null, ok, and every size it gives within its record.
const NdScene* usable_scene(void);

// Road and sprite passes of the render.
void road_background(void);
void road_foreground(void);
void draw_sprites(void);

}  // namespace vid
