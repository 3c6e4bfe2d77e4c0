// A flat 16 MiB memory bus for the 68000 core and a runner for single-instruction reference cases.
// Shared by the core's tests and the m68k_singlestep tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bus: every byte of the 24-bit space, zero until written. Writes are remembered so that
// testkit_clear() can put the touched bytes back to zero quickly.
uint8_t* testkit_memory(void);
void testkit_poke16(uint32_t address, uint32_t value);
void testkit_poke32(uint32_t address, uint32_t value);
uint32_t testkit_peek16(uint32_t address);
uint32_t testkit_peek32(uint32_t address);
void testkit_clear(void);
// With noise on, 8- and 16-bit reads return garbage above the access size, as a careless bus
// might; the core must not depend on those bits.
void testkit_set_noisy_bus(int on);

// Totals of one group (file) of reference cases.
struct SsTotals {
    int cases;
    int state_ok;   // registers and memory match
    int cycles_ok;  // state matches and the cycle count too
    // Cases where STOP stopped the processor and everything but the PC matches, cycles included, the
    // PC being 4 above the recorded one: the recording keeps the STOP's own address while stopped,
    // the core the next instruction's, which is what an interrupt stacks and returns to (and what
    // the translated code's exception sites rely on). Counted apart, never as passes.
    int stop_pc_only;
};

// Runs every case of one reference file through the core (which must be initialised). With
// report_limit > 0, describes up to that many failing cases on standard output.
// Returns 1, or 0 with a message in err when the file cannot be read or parsed.
int ss_run_file(const char* path, SsTotals* totals, int report_limit, char* err, size_t err_size);

// The reference files of a directory (*.txt), sorted by name.
std::vector<std::string> ss_list_files(const char* dir);
