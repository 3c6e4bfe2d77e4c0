// libFuzzer entry for the zip walk: any input is taken as an archive holding three wanted members,
// and as one whose first member of 64 to 4096 bytes is wanted (the console ROM's walk, at sizes a fuzzer
// reaches).
#include <cstdint>
#include <cstdlib>

#include "zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZipWant rows[3] = {{"a.bin", 64, nullptr}, {"b.bin", 100, nullptr}, {"c.bin", 4096, nullptr}};
    zip_collect(data, size, rows, 3);
    for (ZipWant& r : rows) std::free(r.data);
    uint32_t image_size = 0;
    int result = 0;
    std::free(zip_first_fit(data, size, 64, 4096, &image_size, &result));
    return 0;
}
