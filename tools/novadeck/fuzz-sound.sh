#!/usr/bin/env bash
# Fuzzes the console sound section with libFuzzer under AddressSanitizer and UBSan: random Z80 programs
# in place of the driver, and random streams of its calls and bus accesses.
#   tools/novadeck/fuzz-sound.sh [SECONDS] [WORK_DIR]     (default 60 s, build/fuzz-sound)
# Builds the fuzzer with clang, seeds it with one input of each kind and runs it for the given time;
# exits non-zero on the first crash, leak or out-of-bounds access.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tools/fuzz-lib.sh" fuzz-sound "$@"

fuzz_opn2_model
fuzz_build "$work/fuzz_sound" \
  -I"$root" -I"$root/platform/z80" \
  "$root/tools/novadeck/fuzz_sound.cpp" "$root/novadeck/nd_sound.cpp" "$root/novadeck/nd_psg.cpp" \
  "$root/platform/z80/z80.cpp" "${opn2_model[@]}"

python3 - "$work/corpus" <<'PY'
import os, sys
out = sys.argv[1]
# A driver: interrupts on, a loop writing the bank register, the YM2612, the PSG and its own RAM.
program = bytes.fromhex(
    "f3 31 f0 1f ed 56 fb"          # DI; LD SP,1FF0h; IM 1; EI
    "21 00 60 36 01"                # LD HL,6000h; LD (HL),1
    "21 00 40 36 28 23 36 f0"       # LD HL,4000h; LD (HL),28h; INC HL; LD (HL),0F0h
    "21 11 7f 36 90"                # LD HL,7F11h; LD (HL),90h
    "3a 00 80 32 00 1d"             # LD A,(8000h); LD (1D00h),A
    "18 e4")                        # JR back to the bank write
open(os.path.join(out, "seed-program"), "wb").write(bytes([0]) + program)
# Calls: commands, a mailbox write, the reset line, mixing, chip samples.
calls = bytes([3, 0x81, 0, 3, 0x10, 0, 0, 0x03, 0x1C, 0, 0, 0x82, 2, 128, 2, 129,
               8, 200, 0, 7, 4, 100 & 0xFF, 4, 9, 60, 5, 0x11, 0x7F, 0x9F, 9, 63])
open(os.path.join(out, "seed-calls"), "wb").write(bytes([1]) + calls)
PY

fuzz_run "$work/fuzz_sound" "console sound section" -max_len=8192
