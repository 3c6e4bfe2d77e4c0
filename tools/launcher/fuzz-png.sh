#!/usr/bin/env bash
# Fuzzes the launcher's PNG reader with libFuzzer under AddressSanitizer and UBSan.
#   tools/launcher/fuzz-png.sh [SECONDS] [WORK_DIR]     (default 60 s, build/fuzz-png)
# Builds the fuzzer with clang, seeds it with small pictures (RGB and RGBA, every row filter, image data
# split over chunks) and runs it for the given time; exits non-zero on the first crash, leak or
# out-of-bounds access, or when decoding one input takes more than 10 s or 256 MB.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tools/fuzz-lib.sh" fuzz-png "$@"

fuzz_build "$work/fuzz_png" \
  -I"$root/launcher" -I"$root/platform/puff" \
  "$root/tools/launcher/fuzz_png.cpp" "$root/launcher/png.cpp" "$root/platform/puff/puff.cpp" -lz

python3 - "$work/corpus" <<'PY'
import os, struct, sys, zlib
out = sys.argv[1]
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
def png(w, h, colour_type, parts):
    bpp = 4 if colour_type == 6 else 3
    raw = b"".join(bytes([y % 5]) + bytes((x * 7 + y * 13) & 0xFF for x in range(w * bpp)) for y in range(h))
    z = zlib.compress(raw, 9)
    step = (len(z) + parts - 1) // parts
    idat = b"".join(chunk(b"IDAT", z[i:i + step]) for i in range(0, len(z), step))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0)) +
            chunk(b"tEXt", b"k\0v") + idat + chunk(b"IEND", b""))
for name, data in (("rgb", png(16, 9, 2, 1)), ("rgba", png(7, 5, 6, 2)), ("wide", png(200, 2, 2, 3)),
                   ("pixel", png(1, 1, 2, 1))):
    with open(os.path.join(out, "seed-" + name + ".png"), "wb") as f:
        f.write(data)
PY

fuzz_run "$work/fuzz_png" "PNG reader" -max_len=4096 -timeout=10 -rss_limit_mb=256
