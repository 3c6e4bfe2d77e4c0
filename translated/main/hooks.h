// Native steps spliced into five routines of the main program (the sites are listed in hooks.txt).
// Each runs on the main CPU's fiber with that CPU's registers in the core; the translated routine
// calls it by name at the start of the hooked instruction's step.
#pragma once

#include <cstdint>

// Stand in for the word compare-immediates at 0x2AC8 (D0.w against 0x200 + margin) and 0x2AD6
// (D1.w against 0xC0 - margin): flags as CMP.W sets them, PC past the instruction, 8 cycles charged.
void hook_wide_bounds_2AC8(void);
void hook_wide_bounds_2AD6(void);

// Before the menu routine's RTS: stamps the frame and hands one pending menu move to the game.
void hook_menu_step(void);

// Before each RTS of the initials-entry routine: stamps the frame, then hands one pending letter
// move to the game in D0.w, or else a pending select press.
void hook_entry_step(void);

// Scales D0.w by a grip factor in 1/256 units, truncating toward zero and saturating to a word.
void hook_grip_scale(int32_t grip_q8);
void hook_grip(void);  // with Original Mode's factor

// While active, records the console object kind + 1 of the roadside object being placed, indexed by
// the colour of its sprite.
void hook_obj_kind_tag(int32_t active, uint8_t kinds[256]);
void hook_obj_kind(void);  // with the console course's state and table
