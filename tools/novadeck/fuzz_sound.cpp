// libFuzzer target of the console sound section. The first byte picks what the rest is: a Z80 program
// put where the driver is loaded and run for a while, or a stream of calls and accesses (console 68000
// RAM writes and reads, the reset line, commands, resync, mixing requests, the Z80's own bus).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "novadeck/nd_sound.h"
#include "novadeck/nd_sound_internal.h"

namespace {

int hook(int command)
{
    return command ^ 0x5A;
}

// Consumes one byte of the stream, 0 once it is spent.
struct Stream {
    const uint8_t* p;
    size_t n;
    unsigned byte()
    {
        if (!n) return 0;
        n--;
        return *p++;
    }
    unsigned word() { return byte() | byte() << 8; }
};

void calls(Stream s)
{
    static uint32_t frames[300];
    const int rates[] = {0, -1, 8000, 44100, 48000, 96000, 1000000};
    while (s.n) {
        switch (s.byte() % 12) {
        case 0: ndsnd_zwrite(static_cast<int>(s.word() | s.word() << 16), static_cast<int>(s.byte())); break;
        case 1: ndsnd_zread(static_cast<int>(s.word() | s.word() << 16)); break;
        case 2: ndsnd_zreset(static_cast<int>(s.byte()) - 128); break;
        case 3: ndsnd_command(static_cast<int>(s.word())); break;
        case 4: if (s.byte() < 8) ndsnd_resync(); break;
        case 5: ndsnd::z_write(nullptr, static_cast<uint16_t>(s.word()), static_cast<uint8_t>(s.byte())); break;
        case 6: ndsnd::z_read(nullptr, static_cast<uint16_t>(s.word())); break;
        case 7: ndsnd_command_hook = (s.byte() & 1) ? hook : nullptr; break;
        case 8: {
            const int n = static_cast<int>(s.word() % 301);
            std::memset(frames, static_cast<int>(s.byte()), sizeof frames);
            ndsnd_add(frames, n, rates[s.byte() % 7], static_cast<int>(s.word()) - 1000);
            break;
        }
        default:
            for (unsigned k = s.byte() % 64; k; k--) ndsnd::chip_sample();
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Banked reads find varied bytes below the driver and run past the image's end above it.
    static std::vector<uint8_t> image = [] {
        std::vector<uint8_t> v(ndsnd::kImageMin + 0x4000);
        for (size_t i = 0; i < v.size(); i++) v[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
        return v;
    }();
    if (size < 1) return 0;
    const uint8_t mode = data[0] & 1;
    Stream rest{data + 1, size - 1};
    std::memset(image.data() + ndsnd::kDriverOffset, 0, ndsnd::kDriverSize);
    if (mode == 0)
        std::memcpy(image.data() + ndsnd::kDriverOffset, rest.p,
                    rest.n < static_cast<size_t>(ndsnd::kDriverSize) ? rest.n : ndsnd::kDriverSize);
    ndsnd_shutdown();
    if (!ndsnd_boot(image.data(), static_cast<int>(image.size()))) return 0;
    if (mode == 0) {
        for (int k = 0; k < 1500; k++) ndsnd::chip_sample();
    } else {
        calls(rest);
    }
    ndsnd_shutdown();
    return 0;
}
