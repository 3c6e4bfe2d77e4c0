// What the host asks of the launcher screen.
#pragma once

// 1 when this build has the launcher screen; without it the host goes straight to the game, as it
// does with -play or `show` = 0.
int lc_available(void);
