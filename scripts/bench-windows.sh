#!/usr/bin/env bash
# The Windows window's start-up and footprint under Wine, beside a bare Win32
# window with the same kinds and number of controls in the same face
# (bench/win32/bare_window.cpp), measured in one run (bench/win32/startup.py):
# code page 936, a persistent Wine server, a private Xvfb display, both
# programs stripped as the zip and the installer ship them. About 2 minutes.
#   scripts/bench-windows.sh [--rounds N] [--trace] [--before OLD/quorvex.exe]
# --trace also prints when each DLL was loaded after exec (Wine's time stamps);
# --before measures an earlier build of quorvex.exe in the same rounds.
# docs/performance.md explains the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-deps.sh
quorvex_build_packages=(cmake make)
ensure_deps g++-mingw-w64-x86-64 wine xvfb x11-utils locales fonts-wqy-microhei
ensure_locales zh_CN.UTF-8

build="$(realpath -m build-windows-bench)"
cmake --no-warn-unused-cli -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target quorvex quorvex-bare-window >/dev/null
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
x86_64-w64-mingw32-strip -o "$stage/quorvex.exe" "$build/src/quorvex.exe"
x86_64-w64-mingw32-strip -o "$stage/quorvex-bare-window.exe" "$build/tests/win32/quorvex-bare-window.exe"
args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --before) x86_64-w64-mingw32-strip -o "$stage/before.exe" "$2"; args+=(--before "$stage/before.exe"); shift 2 ;;
    *) args+=("$1"); shift ;;
    esac
done
python3 bench/win32/startup.py "$stage/quorvex.exe" "$stage/quorvex-bare-window.exe" ${args[@]+"${args[@]}"}
