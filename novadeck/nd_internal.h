// What the console machine's own files share: the lent ROM, the frame position and the video chip's
// ports. Nothing outside novadeck/ includes this (tests excepted).
#pragma once

#include <cstdint>

namespace nd {

extern const uint8_t* rom;   // the lent console ROM image, or null
extern uint32_t romsz;

extern int line;        // scan line being run, 0-261
extern int in_vblank;   // line 224 or later

// The video chip's data and control ports and its status and HV counter words.
unsigned vdp_data_read(void);
void vdp_data_port_write(unsigned word);
void vdp_ctrl_write(unsigned word);
unsigned vdp_status(void);
unsigned vdp_hv(void);

// Draws scan line n (0-223) of the frame; no_window leaves the window plane out.
void draw_line(int n, int no_window);

inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace nd
