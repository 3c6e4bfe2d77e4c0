# Steps shared by the libFuzzer scripts (tools/*/fuzz*.sh), sourced once each has set `root`:
#   source "$root/tools/fuzz-lib.sh" NAME [SECONDS] [WORK_DIR]
# sets `seconds` (default 60) and `work` (default build/NAME) and makes the corpus folder.
seconds=${2:-60}
work=${3:-$root/build/$1}
mkdir -p "$work/corpus"

# Builds a libFuzzer target under AddressSanitizer and UBSan.
#   fuzz_build OUTPUT CLANG_ARGUMENTS...
fuzz_build() {
  local out=$1
  shift
  clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined "$@" -o "$out"
}

# The YM2612 model for a fuzzer: its stages compiled as one unit, as the build compiles them
# (platform/opn2/CMakeLists.txt), through $work/opn2_stages.cpp; sets `opn2_model` to the clang
# arguments that build it, and `opn2_model_files` to the files it is made from.
#   fuzz_opn2_model
fuzz_opn2_model() {
  printf '#include "%s"\n' "$root"/platform/opn2/opn2*.cpp > "$work/opn2_stages.cpp"
  opn2_model=(-I"$root/platform/opn2" -I"$root/platform/fmrom" "$work/opn2_stages.cpp"
              "$root/platform/fmrom/fm_rom.cpp")
  opn2_model_files=("$root"/platform/opn2/opn2* "$root"/platform/fmrom/fm_rom.*)
}

# Runs a target over $work/corpus for $seconds; on the first crash, leak or out-of-bounds access it
# prints the end of the log and fails.
#   fuzz_run TARGET WHAT LIBFUZZER_OPTIONS...
fuzz_run() {
  local target=$1 what=$2
  shift 2
  local start
  start=$(date +%s)
  "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" "$@" "$work/corpus" \
    > "$work/fuzz.log" 2>&1 || { tail -40 "$work/fuzz.log"; exit 1; }
  grep -E '^stat::number_of_executed_units|^Done' "$work/fuzz.log" || true
  echo "$what fuzzed clean for $(($(date +%s) - start)) s"
}
