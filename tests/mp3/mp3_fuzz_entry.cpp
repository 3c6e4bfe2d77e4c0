/*
 * Opens arbitrary bytes as an in-memory MP3 stream and reads 1000-frame blocks, two samples per
 * frame, until a short read, returning the total PCM frames decoded.
 */
#include "mp3_fuzz_entry.h"

#include "mp3.h"

#include <vector>

uint64_t mp3_fuzz_decode(const uint8_t* data, size_t size) {
    drmp3 mp3;
    if (!drmp3_init_memory(&mp3, data, size)) return 0;
    std::vector<int16_t> block(1000 * 2);
    uint64_t total = 0;
    // Odd block sizes cross frame boundaries at every offset.
    for (;;) {
        uint64_t got = drmp3_read_pcm_frames_raw(&mp3, 1000, block.data());
        total += got;
        if (got < 1000) break;
    }
    drmp3_uninit(&mp3);
    return total;
}
