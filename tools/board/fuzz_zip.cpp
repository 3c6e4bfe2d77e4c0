// libFuzzer entry for the zip walk: any input is taken as an archive holding three wanted members.
#include <cstdint>
#include <cstdlib>

#include "zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZipWant rows[3] = {{"a.bin", 64, nullptr}, {"b.bin", 100, nullptr}, {"c.bin", 4096, nullptr}};
    zip_collect(data, size, rows, 3);
    for (ZipWant& r : rows) std::free(r.data);
    return 0;
}
