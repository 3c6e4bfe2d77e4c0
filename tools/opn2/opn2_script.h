// Replays register scripts (the YM2151 scripts' format, with four ports) on our YM2612 model.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "opm_script.h"

// Clocks per output sample: the sums of 24 cycle outputs are the chip's samples.
enum { OPN2_SAMPLE_CLOCKS = 24 };

// Runs a script from reset in the console's chip type; samples receive the left/right sums of every
// 24 clocks, reads the status bytes of the script's reads.
void opn2_script_run(const OpmScript* script, std::vector<int32_t>* samples, std::vector<OpmRead>* reads);

// The scripts' ports: part I and part II address and data.
enum { OPN2_SCRIPT_PORTS = 4 };

// Loads DIR/NAME.txt and its recording DIR/NAME.out; false, with the reason printed on stderr, when
// either fails.
bool opn2_recording_load(const std::string& dir, const std::string& name, OpmScript* script,
                         std::vector<int32_t>* ref);
