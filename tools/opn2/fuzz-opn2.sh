#!/usr/bin/env bash
# Fuzzes the YM2612's bus interface with libFuzzer under AddressSanitizer and UBSan: random streams of
# address and data bytes to any port, status reads and runs of clocks.
#   tools/opn2/fuzz-opn2.sh [SECONDS] [WORK_DIR]     (default 60 s, build/fuzz-opn2)
# Builds the fuzzer with clang, seeds it with a keyed-on voice and runs it for the given time; exits
# non-zero on the first crash, leak or out-of-bounds access.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tools/fuzz-lib.sh" fuzz-opn2 "$@"

fuzz_opn2_model
fuzz_build "$work/fuzz_opn2" "$root/tools/opn2/fuzz_opn2.cpp" "${opn2_model[@]}"

python3 - "$work/corpus" <<'PY'
import os, sys
# (register, value) pairs for part I: a voice on channel 1 with SSG-EG, the LFO, CSM and the DAC.
regs = [(0x22, 0x0F), (0x24, 0xF0), (0x27, 0x85), (0x30, 0x71), (0x40, 0x00), (0x50, 0x1F),
        (0x60, 0x85), (0x70, 0x05), (0x80, 0x3F), (0x90, 0x0B), (0xA4, 0x22), (0xA0, 0x69),
        (0xB0, 0x3F), (0xB4, 0xF7), (0x28, 0xF0), (0x2B, 0x80), (0x2A, 0x40)]
seed = bytearray()
for reg, value in regs:
    seed += bytes([0x00, reg, 0x01, value, 0xC0, 8])
seed += bytes([0x80, 0, 0xC0, 255, 0x02, 0xB6, 0x03, 0x40])
open(os.path.join(sys.argv[1], "seed-voice"), "wb").write(bytes(seed))
PY

fuzz_run "$work/fuzz_opn2" "YM2612 bus interface" -max_len=4096
