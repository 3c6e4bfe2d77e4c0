// Just enough PNG for golden pictures: 8-bit RGB written with filter type 0, and read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vt {

// PNG of rows of 0x00RRGGBB pixels; false with a message on failure.
bool write_png(const std::string& path, const uint32_t* pixels, int width, int height, std::string* msg);
bool read_png(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height, std::string* msg);

}  // namespace vt
