#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang-14's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer (build-fuzz/) and runs each of them for
# SECONDS seconds (60 unless given), starting from the committed seed corpus.
#   ./fuzz.sh 20      what CI runs
#   ./fuzz.sh 600     a longer search
# New inputs found go to build-fuzz/corpus/<target>/; a failing input is kept
# as build-fuzz/artifacts/<target>-crash-* and the script fails.
# FUZZ_BUILD_DIR names another build folder than build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure-deps.sh

seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
ensure_deps clang-14 libclang-rt-14-dev
CC=clang-14 CXX=clang++-14 cmake -S fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build/artifacts"
for target in fuzz_text_helpers fuzz_parameter_parse; do
    seeds=fuzz/corpus/${target#fuzz_}
    mkdir -p "$build/corpus/$target"
    echo "== $target for $seconds s"
    if ! "$build/$target" -max_total_time="$seconds" -max_len=512 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" "$build/corpus/$target" "$seeds" \
        >"$build/$target.log" 2>&1; then
        tail -n 40 "$build/$target.log"
        echo "$target failed; the input is in $build/artifacts/" >&2
        exit 1
    fi
    grep -E '^(Done [0-9]+ runs|stat::number_of_executed_units|stat::new_units_added)' "$build/$target.log"
done
