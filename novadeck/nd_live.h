// The live console run as Original Mode calls it: its snapshot file, console RAM and stopping it.
#pragma once

#include <cstdint>

// 1 when the snapshot file exists and is one.
int ndlive_saved(const char* path);
// A big-endian long of console work RAM at offset (taken mod 65,536).
uint32_t ndlive_r32(unsigned offset);
// Ends the live run.
void ndlive_stop(void);
