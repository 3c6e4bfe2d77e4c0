// Just enough PNG for golden pictures: rows of 0x00RRGGBB pixels as 8-bit RGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vt {

// False with a message on failure.
bool write_png(const std::string& path, const uint32_t* pixels, int width, int height, std::string* msg);
bool read_png(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height, std::string* msg);

}  // namespace vt
