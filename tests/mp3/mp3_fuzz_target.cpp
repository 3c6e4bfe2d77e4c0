// libFuzzer entry; built by tools/mp3/fuzz.sh with clang.
#include "mp3_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mp3_fuzz_decode(data, size);
    return 0;
}
