// The assembled test programs (built from programs/*.s) and a board running a pair of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The whole file; empty when it cannot be read.
std::vector<uint8_t> read_binary(const std::string& path);
std::vector<uint8_t> program_image(const std::string& name);

// Loads the two programs into a fresh board and resets it; false (with a test failure) otherwise.
bool boot_programs(const std::string& main_name, const std::string& sub_name);

// 68000 words and longs of the two work RAMs.
uint16_t main_word(uint32_t address);
uint32_t main_long(uint32_t address);
uint16_t sub_word(uint32_t address);
uint32_t sub_long(uint32_t address);
