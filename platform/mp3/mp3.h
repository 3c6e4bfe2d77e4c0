// MPEG audio Layer III decoder (MPEG-1, MPEG-2 and MPEG-2.5) that delivers interleaved signed 16-bit PCM.
#pragma once

#include <cstddef>
#include <cstdint>

struct drmp3_state;

struct drmp3 {
    uint32_t channels;        // 1 or 2, set by the stream's first audio frame
    uint32_t sample_rate;     // Hz, set by the stream's first audio frame
    uint64_t bytes_consumed;  // stream bytes the decoder has parsed or skipped so far
    drmp3_state* state;       // owned by the decoder; null when not initialised
};

// Opens a stream; false when it cannot be opened or holds no Layer III frame.
bool drmp3_init_file(drmp3* mp3, const char* path);
// The same on a caller's buffer, which must outlive the decoder.
bool drmp3_init_memory(drmp3* mp3, const void* data, size_t size);

// Reads up to frame_count frames of `channels` interleaved samples into out (skipped when out is null).
// Returns the frames delivered; fewer than asked only at the end of the stream.
uint64_t drmp3_read_pcm_frames_raw(drmp3* mp3, uint64_t frame_count, int16_t* out);

// Starts the stream again from its first byte: the frames that follow are those a decoder just opened
// would deliver. False when a file cannot be read from its start again.
bool drmp3_rewind(drmp3* mp3);

// Closes the file and frees the decoder's state.
void drmp3_uninit(drmp3* mp3);
