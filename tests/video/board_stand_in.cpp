// The board defines these; the video tests and the video benchmark run the video alone. (The whole
// board's benchmark links the board instead and builds its scenes with the same support.)
#include <cstdint>

uint8_t* M;
int vrc_frame_no;
int vrc_menu_last_frame = -100;
