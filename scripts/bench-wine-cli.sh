#!/usr/bin/env bash
# quorvex-cli.exe --version under Wine against a static C++ hello built by the
# same cross compiler, measured side by side in one run: exec to exit of
# `wine PROGRAM`, with one persistent Wine server for the prefix (started
# first, and each program run once before the timing, so neither pays for the
# server's start or a cold cache), the two programs taking turns; the median
# of 21 runs each, both stripped as the packages ship them. Target: at most
# 2 x the hello. docs/performance.md has the figures.
#   scripts/bench-wine-cli.sh [WINDOWS_BUILD [EARLIER_QUORVEX_CLI_EXE]]
#       (default build-windows/; an earlier build's program is measured beside)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-deps.sh
ensure_deps wine locales
ensure_locales zh_CN.UTF-8

win="$(realpath -m "${1:-build-windows}")"
if [ -f "$win/CMakeCache.txt" ]; then
    cmake --build "$win" -j "$(nproc)" --target quorvex-cli >/dev/null
else
    scripts/check-windows-build.sh "$win" >/dev/null
fi
before="${2:-}"

work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all LANG=zh_CN.UTF-8
unset LC_ALL
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1

# The floor: what any C++ program of this toolchain costs to start and print a line.
cat >"$work/hello.cpp" <<'CPP'
#include <iostream>
int main() { std::cout << "hello 1.0.0\n"; }
CPP
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -static-libgcc -static-libstdc++ "$work/hello.cpp" -o "$work/hello.big.exe"
x86_64-w64-mingw32-strip -o "$work/hello.exe" "$work/hello.big.exe"
x86_64-w64-mingw32-strip -o "$work/cli.exe" "$win/src/cli/quorvex-cli.exe"
programs=(cli hello)
if [ -n "$before" ]; then
    x86_64-w64-mingw32-strip -o "$work/before.exe" "$before"
    programs+=(before)
fi

runs=21
stamp() { date +%s%N; }
for which in "${programs[@]}"; do
    : >"$work/$which.ms"
    wine "$work/$which.exe" --version >/dev/null
done
for _ in $(seq "$runs"); do
    for which in "${programs[@]}"; do
        start="$(stamp)"
        wine "$work/$which.exe" --version >/dev/null
        echo "$(( ($(stamp) - start) / 1000 ))" >>"$work/$which.ms"
    done
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] / 1000 }'; }
hello_ms="$(median "$work/hello.ms")"
busy="$(awk '{ printf "%.0f", 100 * $1 / n }' n="$(nproc)" /proc/loadavg)"
echo "| Program, exec to exit under Wine (median of $runs; load $busy % of $(nproc) cores) | ms | / hello |"
echo "|---|---|---|"
for which in "${programs[@]}"; do
    ms="$(median "$work/$which.ms")"
    name="quorvex-cli.exe --version" && [ "$which" = hello ] && name="static C++ hello"
    [ "$which" = before ] && name="quorvex-cli.exe --version, earlier build"
    printf '| %s | %s | %s |\n' "$name" "$ms" "$(awk -v a="$ms" -v b="$hello_ms" 'BEGIN { printf "%.2f", a / b }')"
done
ratio="$(awk -v a="$(median "$work/cli.ms")" -v b="$hello_ms" 'BEGIN { printf "%.2f", a / b }')"
awk -v r="$ratio" 'BEGIN { exit !(r <= 2) }' || { echo "bench-wine-cli: above 2 x the hello" >&2; exit 1; }
