#!/usr/bin/env bash
# Cross-compiles the whole core (text, link, protocol, commands) and
# quorvex-cli.exe for 64-bit Windows with MinGW-w64, warnings as errors, and
# checks that each program needs only the system's own DLLs.
#   scripts/check-windows-build.sh [BUILD_FOLDER]    (default build-windows/)
# Installs what it needs (the cross compiler and the header-only JSON library
# quorvex-cli uses); no Qt: the Windows build has none.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-deps.sh
# Only what this build needs, not the Linux window's packages.
quorvex_build_packages=(cmake make)
ensure_deps g++-mingw-w64-x86-64 nlohmann-json3-dev

build="${1:-build-windows}"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
# Warnings are errors for the compiler; the linker's are caught in the log.
cmake --build "$build" -j "$(nproc)" 2>&1 | tee "$log"
if grep -qi 'warning' "$log"; then
    echo "check-windows-build: the build printed warnings" >&2
    exit 1
fi

# Each .exe imports only DLLs that every Windows has: no libstdc++, libgcc or
# winpthread DLL to ship beside it.
system_dlls='^(kernel32|msvcrt|user32|gdi32|advapi32|shell32|comctl32|comdlg32|ole32|oleaut32|ws2_32|setupapi|ntdll|version|api-ms-win-.*)\.dll$'
failed=0
[ -f "$build/src/cli/quorvex-cli.exe" ] || { echo "check-windows-build: no quorvex-cli.exe was built" >&2; exit 1; }
while IFS= read -r exe; do
    dlls="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')"
    for dll in $dlls; do
        if ! grep -Eq "$system_dlls" <<<"$dll"; then
            echo "check-windows-build: $exe needs $dll" >&2
            failed=1
        fi
    done
    echo "check-windows-build: $exe imports $(tr '\n' ' ' <<<"$dlls")"
done < <(find "$build" -name '*.exe' -not -path '*/CMakeFiles/*' | sort)
[ "$failed" -eq 0 ] || exit 1
echo "check-windows-build: ok"
