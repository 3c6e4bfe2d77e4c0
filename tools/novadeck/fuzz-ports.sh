#!/usr/bin/env bash
# Fuzzes the console machine with libFuzzer under AddressSanitizer and UBSan: its ports and memories,
# damaged machine state, and random console programs.
#   tools/novadeck/fuzz-ports.sh [SECONDS] [WORK_DIR]     (default 60 s, build/fuzz-ports)
# Generates the 68000 core's tables, builds the fuzzer with clang, seeds it with one input of each kind
# and runs it for the given time; exits non-zero on the first crash, leak or out-of-bounds access.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tools/fuzz-lib.sh" fuzz-ports "$@"
mkdir -p "$work/gen"
fuzz_opn2_model

# The core's generated tables take most of the build: both steps run only when their inputs changed.
if [ ! -e "$work/gen/m68ktables.cpp" ] || [ "$root/platform/m68k/gen_m68kops.py" -nt "$work/gen/m68ktables.cpp" ]; then
  python3 "$root/platform/m68k/gen_m68kops.py" "$work/gen" >/dev/null
fi
sources=("$root/tools/novadeck/fuzz_ports.cpp" "$root/tests/novadeck/port_storm.h"
         "$root"/novadeck/nd_*.cpp "$root"/novadeck/nd_*.h "$root/board/board.h"
         "$root"/platform/m68k/*.cpp "$root"/platform/m68k/*.h "$work/gen/m68ktables.cpp" "$work/gen/m68kops.h"
         "$root"/platform/z80/z80.* "${opn2_model_files[@]}")
stale=0
[ -e "$work/fuzz_ports" ] || stale=1
for f in "${sources[@]}"; do [ "$f" -nt "$work/fuzz_ports" ] && stale=1; done
if [ $stale -eq 1 ]; then
  fuzz_build "$work/fuzz_ports" \
    -I"$root" -I"$root/board" -I"$root/platform/m68k" -I"$root/platform/z80" \
    -I"$work/gen" -I"$root/tests/novadeck" \
    "$root/tools/novadeck/fuzz_ports.cpp" \
    "$root/novadeck/nd_bus.cpp" "$root/novadeck/nd_vdp.cpp" "$root/novadeck/nd_frame.cpp" \
    "$root/novadeck/nd_render.cpp" "$root/novadeck/nd_sound.cpp" "$root/novadeck/nd_psg.cpp" \
    "$root/platform/z80/z80.cpp" "$root/platform/m68k/m68kcpu.cpp" "$work/gen/m68ktables.cpp" \
    "${opn2_model[@]}"
fi

python3 - "$work/corpus" <<'PY'
import os, random, sys
out = sys.argv[1]
rng = random.Random(19)
# Port accesses: register writes, commands with DMA, data writes and reads.
ops = bytearray([0])
for kind, addr, value in [(3, 4, 0x8154), (3, 4, 0x8F02), (3, 4, 0x9780), (3, 4, 0x4000), (3, 4, 0x0080),
                          (3, 0, 0xA55A), (1, 0, 0), (1, 4, 0), (2, 0x10003 - 0x10000, 0x40)]:
    ops += bytes([kind, 0, 0, addr]) + value.to_bytes(2, "big")
open(os.path.join(out, "seed-ports"), "wb").write(bytes(ops))
open(os.path.join(out, "seed-state"), "wb").write(bytes([1]) + bytes(rng.randrange(256) for _ in range(4096)))
# A program: vectors, then code that loops writing the video chip's ports.
code = bytes.fromhex("00ffff00 00000100") + bytes(0xF8) + bytes.fromhex(
    "33fc8154 00c00004 33fc4000 00c00004 33fc0080 00c00004 60e0")
open(os.path.join(out, "seed-program"), "wb").write(bytes([2]) + code)
PY

fuzz_run "$work/fuzz_ports" "console machine" -max_len=16384
