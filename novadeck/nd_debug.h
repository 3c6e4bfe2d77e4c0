// The capture's debugging aids, each switched on by an environment variable: they print to standard
// error and write files into the working directory (or the folder OBJPPM names).
#pragma once

#include "novadeck/nd_scene.h"

// The variable's value when it is set and not empty, else null.
const char* nd_debug_env(const char* name);

// NDFLOW: a run of its own from power-on through `frames` frames with the presses of NDP3 (and B
// after NDGAS), pictures every NDSHOT frames, RAM snapshots at the two NDSNAPAT frames and a line at
// each change of the game's state word.
void nd_flow(const char* frames);

// STEERLOG: race 0's frames *frame on are run with B held, the last 160 printing the steering values
// (Right held for the first 40 of those).
void nd_steer_log(int run, int* frame);

// OBJPPM and OBJDBG: a stored roadside object as a picture file and a line.
void nd_object_note(int race, const NdSceneObject* o, int step, unsigned base, int pieces);
