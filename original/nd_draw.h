// Original Mode's drawing, shared by its screens, race display and pause menu: the drawing target, the
// console font and the arcade's tile font, boxes, colours, blinking, and the texts of times, money and
// conditions that several screens show.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nd_state.h"

// ---- The drawing target: 224 rows of FW pixels at FB, the 320-pixel picture starting at frame x XO.
// Screens place things in picture x (0..319, the functions add XO) unless a function says frame x.
extern uint32_t* FB;
extern int FW;
extern int XO;
constexpr int kPictureWidth = 320;
constexpr int kRows = 224;

// Sets the target; false (and nothing may be drawn) for a null frame or a width outside 320..576.
bool nd_target(uint32_t* frame, int width);
// One pixel at frame x, row y, when both lie inside the frame.
void put_px(int x, int y, uint32_t colour);
// Frame rows y0..y1 and frame columns x0..x1, clipped to the frame.
void fill_frame(int x0, int y0, int x1, int y1, uint32_t colour);
// Every pixel's colour bytes times factor, truncated; the top byte becomes 0.
void dim(float factor);

// ---- Colours of the tile-font screens.
constexpr uint32_t kCyan = 0x38E0F8;
constexpr uint32_t kYellow = 0xF8F800;
constexpr uint32_t kWhite = 0xF8F8F8;
constexpr uint32_t kGrey = 0x8890A0;
constexpr uint32_t kGreen = 0x38F838;
constexpr uint32_t kRed = 0xF83820;
constexpr uint32_t kOrange = 0xF8A000;
constexpr uint32_t kBoxFill = 0x081038;

// Menu cursors: shown 48 frames and hidden 16 (A); race notices: 16 on, 16 off (B).
bool blink_a(void);
bool blink_b(void);

// ---- The console font captured from the console game (nothing is drawn without a capture record).
// Palette line pal of the capture, or null without one.
const uint32_t* nd_palette(unsigned pal);
void nd_chr(int x, int y, unsigned ch, unsigned pal);
void mtr(int col, int row, const char* text, int pal);      // last character at picture x col x 8, y row x 8
void nd_chr_mirror(int x, unsigned y, unsigned pal);        // ">" turned into a left arrow
void hud_glyph(int x, unsigned y, unsigned ch, const uint32_t* colours);  // colour index c drawn as colours[c]
void hud_tile(int x, const uint8_t* tile, const uint32_t* colours, const uint8_t* base);  // frame rows 32..39

// ---- The arcade's tile font with four built-in glyphs ($ , / :); x is frame x.
void chr(int x, int y, unsigned ch, uint32_t colour, int scale);
// A filled box with a one-pixel border, at picture x.
void bx(int x, int y, int w, int h, uint32_t border);

// ---- Texts, 8 pixels a character (16 at scale 2). A text is cut to the whole characters that end by
// picture x limit (the picture's edge unless a box is narrower) and start at picture x 0 or after.
constexpr int kPictureLimit = kPictureWidth;
void nd_text(int x, int y, const char* text, unsigned pal, int limit = kPictureLimit);
void nd_text_end(int end, int y, const char* text, unsigned pal);   // last character at end - 8
void nd_text_centred(int y, const char* text, unsigned pal);        // first at 160 - 8 x (n / 2)
void chr_text(int x, int y, const char* text, uint32_t colour, int scale = 1, int limit = kPictureLimit);
void chr_text_end(int end, int y, const char* text, uint32_t colour);
void chr_text_centred(int y, const char* text, uint32_t colour);    // first at 160 - 4n

// ---- Times in hundredths of a second from arcade frames, and their texts.
constexpr const char* kNoTime = "-'--\"--";
constexpr const char* kZeroTime = "0'00\"00";
int64_t nd_centis(int64_t frames);
void long_time(char* out, size_t size, int64_t centis);
void short_time(char* out, size_t size, int centis);
// The long time of a race time in frames, or the no-time text below 1 frame.
void race_time(char* out, size_t size, int64_t frames);
// "$" and the number with a comma between every three digits: $1,234,567.
void money_text(char* out, size_t size, int64_t money);

// ---- What the console-look and the fallback screens share.
extern const char* const kMechanicName;       // 15 characters
extern const char* const kMechanicShort;      // 9 characters
extern const char* const kTitleItems[3];      // CONTINUE, NEW GAME, BACK
extern const char* const kCommandItems[4];    // PARTS, MECHANIC, RACE, END
// The title item on row i: without a save the menu starts at NEW GAME.
const char* title_item(int row);
int title_rows(void);
// The worst part: the smallest condition (FRAME's counted as at most 15) and the first part having it.
int worst_part(const OriginalProfile* p, int* condition);
// The effect of a part's grade ("" for a part or grade that does not exist).
void part_effect(int part, int grade, char* out, size_t size);
// The prize of a course's next race: the rematch of a cleared course pays half.
int64_t course_prize(const OriginalProfile* p, int course);
// Breaks text into lines of at most width characters, word by word (a word longer than a line keeps
// the line's width), and hands each line to draw with its index; stops after max_lines lines.
void wrap_text(const char* text, int width, int max_lines, void (*draw)(int line, const char* text));
// Why ORIGINAL MODE cannot be chosen (races_unavailable), in two centred lines at most from picture y;
// nothing when it can. The item itself is then drawn in kGrey.
void modesel_reason(int y);

// ---- The screens, drawn by nd_compose.
void nd_draw_title(void);
void nd_draw_confirm(void);
void nd_draw_menu(void);
void nd_draw_parts(void);
void nd_draw_mech(void);
void nd_draw_course(void);
void nd_draw_result(void);
void draw_modesel_title(void);

void draw_modesel(void);
void draw_title(void);
void draw_confirm(void);
void draw_menu(void);
void draw_parts(void);
void draw_mech(void);
void draw_course(void);
void draw_result(void);

void nd_race_hud(void);
void draw_race_fallback(void);

// For tools: the next console display repairs its record's image again, as for a new record.
void nd_test_forget_display(void);
