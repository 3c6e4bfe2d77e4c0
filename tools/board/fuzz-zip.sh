#!/usr/bin/env bash
# Fuzzes the zip walk with libFuzzer under AddressSanitizer and UBSan.
#   tools/board/fuzz-zip.sh [SECONDS] [WORK_DIR]     (default 60 s, build/fuzz-zip)
# Builds the fuzzer with clang, seeds it with small archives (stored, deflated, in a subfolder) and
# runs it for the given time; exits non-zero on the first crash, leak or out-of-bounds access.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
seconds=${1:-60}
work=${2:-$root/build/fuzz-zip}
mkdir -p "$work/corpus"

clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/board" -I"$root/platform/puff" \
  "$root/tools/board/fuzz_zip.cpp" "$root/board/zip.cpp" "$root/platform/puff/puff.cpp" -lz \
  -o "$work/fuzz_zip"

python3 - "$work/corpus" <<'PY'
import os, sys, zipfile
out = sys.argv[1]
def member(n, seed):
    return bytes((seed + i * 13) & 0xFF for i in range(n))
for label, method, prefix in (("stored", zipfile.ZIP_STORED, ""), ("deflated", zipfile.ZIP_DEFLATED, ""),
                              ("folder", zipfile.ZIP_DEFLATED, "set/")):
    path = os.path.join(out, "seed-" + label + ".zip")
    with zipfile.ZipFile(path, "w", method) as z:
        z.writestr(prefix + "a.bin", member(64, 1))
        z.writestr(prefix + "B.BIN", member(100, 2))
        z.writestr(prefix + "c.bin", member(4096, 3))
PY

start=$(date +%s)
"$work/fuzz_zip" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 "$work/corpus" \
  > "$work/fuzz.log" 2>&1 || { tail -40 "$work/fuzz.log"; exit 1; }
end=$(date +%s)
grep -E '^stat::number_of_executed_units|^Done' "$work/fuzz.log" || true
echo "zip walk fuzzed clean for $((end - start)) s"
