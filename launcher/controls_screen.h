// The controls screen, the launcher's second page, as the main page reaches it: opening it, handing it
// keys, clicks and the clock, and drawing it.
#pragma once

struct ControlsHost;

// Back to its start: no pop-up, no wizard, no key being captured.
void controls_reset(void);
// Opens the screen on its first tab; 1 when it opened (the launcher then shows page 1).
int controls_open(const ControlsHost* host);
void controls_nav(int code);
void controls_click(int cx, int cy);
void controls_pad_step(void);
void draw_controls(void);
