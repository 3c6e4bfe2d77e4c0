// The live console run behind Original Mode's career: booting the console game to its menu, stepping
// it frame by frame with the player's pad, reading and patching its work RAM, and keeping it across
// program runs in a snapshot file. It runs on the ROM image of the console capture (ndgfx) with a CPU
// context of its own, between arcade frames on the main thread.
#pragma once

#include <cstdint>

constexpr unsigned kNdStateWord = 0xC704;   // console RAM: the game's state word
constexpr unsigned kNdMenuState = 0x0025;   // the game's career menu, which a boot waits for
constexpr int kNdSnapshotSize = 139608;     // bytes of a snapshot file

// Boots the console game and drives it to its menu with a scripted pad; 1 when it got there (the live
// run is then on), 0 otherwise (also without the capture's ROM image).
int ndlive_boot(void);
// One frame with the given pad buttons (ND_UP ...); with a picture (320 x 224 pixels 0x00RRGGBB) the
// frame is drawn into it. Nothing while the live run is off.
void ndlive_frame(int buttons, uint32_t* picture);
// n frames with no buttons, not drawn. Nothing while the live run is off.
void ndlive_frames(int n);
// The game's state word.
int ndlive_state(void);

// Big-endian words and longs of console work RAM at an offset, each byte's offset taken mod 65,536;
// these work whether or not the live run is on.
unsigned ndlive_r16(unsigned offset);
uint32_t ndlive_r32(unsigned offset);
void ndlive_w16(unsigned offset, unsigned value);
void ndlive_w32(unsigned offset, uint32_t value);

// Writes the running game to a snapshot file (through a temporary file, so a failed write keeps the
// previous snapshot). 1, or 0 with the reason in msg.
int ndlive_save(const char* path, char* msg, int msg_size);
// Restores the game from a snapshot file and turns the live run on. A file that is not a whole
// snapshot of this version, or holds a state the console could never have, is refused whole: 0 with
// the reason in msg, and nothing changes.
int ndlive_load(const char* path, char* msg, int msg_size);
// 1 when the file exists and begins as a snapshot does.
int ndlive_saved(const char* path);
// Ends the live run; its state stays for the RAM accessors.
void ndlive_stop(void);
