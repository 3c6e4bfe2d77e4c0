// The board's video: graphics decoding at reset, palette, view margins, and the per-frame renderer
// (tile layers, text layer, road, sprites, composition), plus the small read-only services that
// Original Mode uses over the video state.
#pragma once

#include <cstdint>

struct NdScene;

// The shared frame buffer: up to 576 x 224 pixels 0x00RRGGBB; the picture is 224 rows of
// vrc_video_width() pixels, row after row with no gap.
constexpr int kFrameMaxWidth = 576;
constexpr int kFrameHeight = 224;
extern uint32_t framebuffer[kFrameMaxWidth * kFrameHeight];

// Inputs set by Original Mode, read on every render.
extern NdScene* vrc_nd_scene;                    // console-course scenery of the race being run, or null
extern int vrc_video_hide_title_text;            // leave out the title's "INSERT COINS" row
extern int vrc_video_hide_player;                // leave out board sprites in the player's bike's place
extern uint16_t vrc_video_extra_sprites[4][6];   // sprite RAM words 0..5, host byte order
extern int vrc_video_nextra;                     // how many extra sprites to draw (0..4)

// Last step of every board reset: decode tiles and road graphics, build the colour ramps.
void vrc_video_init(void);

// Margin on each side of the 320-pixel arcade picture, clamped to 0..128.
void vrc_video_set_margin(int margin);
// 320 + 2 x margin: the picture's width and the frame buffer's row stride.
int vrc_video_width(void);

// Renders the current board state into dst (224 rows of vrc_video_width() pixels; callers pass
// 576 x 224). Converts the palette first, and writes two words of every drawn sprite back to sprite RAM.
void vrc_video_render(uint32_t* dst);

// 1 while the title's "INSERT COINS" was on screen during one of the last 150 renders.
int vrc_video_title_recent(void);
// Draws text in the arcade font (palette group colour & 7, colours of the last render) into a
// width x 224 picture; clipped to that rectangle.
void vrc_video_arcade_text(uint32_t* buf, int width, int x, int y, const char* text, int colour);
// First screen line on which a shown road is not hidden, 224 when none.
int vrc_video_horizon(void);
// First and last frame column showing road on a line (0..223); -1 in both and 0 when none, else 1.
int vrc_video_road_extent(unsigned line, int* first, int* last);
