#!/usr/bin/env bash
# The Windows edition under Wine, as CI runs it: builds and packs both programs
# (scripts/build-windows.sh, with the Win32 program that drives the window), then
# runs tst_win32_window (tests/win32/): quorvex.exe in a Wine prefix with the
# simulator's pseudo-terminal as COM7, driven through Win32 alone, every byte
# checked at the simulator; the layout at 100 to 200 % on 1366 x 768 and 1080p
# screens. Then the captions, messages and one device session again under code
# pages 1252 and 65001, in the same prefix. The installer has its own check:
# scripts/test-windows-install.sh.
#   scripts/test-windows.sh [WINDOWS_BUILD] [LINUX_BUILD]
#       (default build-windows-package/ and build-windows-tests/)
# Installs what it needs (through sudo when not run as root): on top of the
# Windows build's packages, Wine, Xvfb, the locales (zh_CN, en_US and hi_IN are
# generated: Wine's ANSI code page is 936, 1252 or 65001 only under a locale
# that glibc has), a CJK font,
# and what the Linux build of the simulator and the test needs.
# About 2 minutes from scratch on two cores: 40 s for each build, 10 s for the
# Wine prefix, 60 s for the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

win="$(realpath -m "${1:-build-windows-package}")"
linux="$(realpath -m "${2:-build-windows-tests}")"

scripts/build-windows.sh --build "$win" --with-tests

. scripts/ensure-deps.sh
ensure_deps wine fonts-wine xvfb xauth locales fonts-wqy-microhei

ensure_locales

# A Linux build of its own: only the simulator and the test are built in it.
cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DQUORVEX_WINDOWS_BUILD="$win" >/dev/null
cmake --build "$linux" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target tst_win32_window

ctest --test-dir "$linux" -R '^tst_win32_window(_cp[0-9]+)?$' --output-on-failure --no-tests=error
