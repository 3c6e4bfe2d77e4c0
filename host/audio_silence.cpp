// Until the board mixes its sound, every game frame's sound is silence: wave-out still opens and
// is fed at the paced rate, so the cushion and the queue behave as they will with sound.
#include <cstdint>
#include <cstring>

void vrc_audio(uint32_t* buffer, int count);

void vrc_audio(uint32_t* buffer, int count) { memset(buffer, 0, static_cast<size_t>(count) * sizeof *buffer); }
