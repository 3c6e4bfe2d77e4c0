#!/usr/bin/env bash
# Builds the Layer III decoder's libFuzzer target with clang and runs it.
# Usage: tools/mp3/fuzz.sh [seconds=60] [work folder=build/mp3-fuzz]
# The seed corpus is encoded by lame from a synthetic signal; crashes are left in the work folder.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tools/fuzz-lib.sh" mp3-fuzz "$@"
mkdir -p "$work/seed"

fuzz_build "$work/mp3_fuzzer" \
  -I"$root/platform/mp3" -I"$root/tests/mp3" \
  "$root/platform/mp3/mp3.cpp" "$root/platform/mp3/mp3_tables.cpp" \
  "$root/tests/mp3/mp3_fuzz_entry.cpp" "$root/tests/mp3/mp3_fuzz_target.cpp"

python3 - "$work/seed" <<'PY'
import math, random, struct, sys, wave
random.seed(7)
for rate, channels in ((44100, 2), (22050, 2), (8000, 1)):
    with wave.open(f"{sys.argv[1]}/{rate}_{channels}.wav", "wb") as w:
        w.setnchannels(channels); w.setsampwidth(2); w.setframerate(rate)
        frames = bytearray()
        for i in range(rate // 2):
            burst = 0.5 if (i % (rate // 8)) < rate // 80 else 0.02
            for c in range(channels):
                v = 0.3 * math.sin(2 * math.pi * (300 + 200 * c) * i / rate) + burst * random.uniform(-1, 1)
                frames += struct.pack("<h", int(max(-1, min(1, v)) * 32767))
        w.writeframes(bytes(frames))
PY
lame --quiet -V 2 "$work/seed/44100_2.wav" "$work/corpus/seed_44k_vbr.mp3"
lame --quiet -m f -b 64 "$work/seed/44100_2.wav" "$work/corpus/seed_44k_ms.mp3"
lame --quiet -b 48 --resample 22.05 "$work/seed/22050_2.wav" "$work/corpus/seed_22k.mp3"
lame --quiet -m m -b 8 --resample 8 "$work/seed/8000_1.wav" "$work/corpus/seed_8k_mono.mp3"

fuzz_run "$work/mp3_fuzzer" "Layer III decoder" -max_len=4096
