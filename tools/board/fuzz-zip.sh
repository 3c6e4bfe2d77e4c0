#!/usr/bin/env bash
# Fuzzes the zip walk with libFuzzer under AddressSanitizer and UBSan.
#   tools/board/fuzz-zip.sh [SECONDS] [WORK_DIR]     (default 60 s, build/fuzz-zip)
# Builds the fuzzer with clang, seeds it with small archives (stored, deflated, in a subfolder) and
# runs it for the given time; exits non-zero on the first crash, leak or out-of-bounds access.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tools/fuzz-lib.sh" fuzz-zip "$@"

fuzz_build "$work/fuzz_zip" \
  -I"$root/board" -I"$root/platform/puff" \
  "$root/tools/board/fuzz_zip.cpp" "$root/board/zip.cpp" "$root/platform/puff/puff.cpp" -lz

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

fuzz_run "$work/fuzz_zip" "zip walk" -max_len=8192
