#!/usr/bin/env bash
# Builds Quorvex for 64-bit Windows on Debian 12 and packs it:
#   dist/quorvex-VERSION-windows-x64.zip         the portable folder
#   dist/quorvex-VERSION-windows-x64-setup.exe   the installer (for the current user or
#                                                for all users; Start menu, uninstaller)
#   dist/quorvex-VERSION-windows-x64-sha256.txt  the SHA-256 sums of both, to publish beside them
# each with quorvex.exe (the window), quorvex-cli.exe and README.txt (Chinese, then
# English), linked statically: they run on a bare 64-bit Windows 7 SP1 or later
# with nothing beside them.
#   scripts/build-windows.sh [--build DIR] [--dist DIR] [--with-tests]
# --with-tests also builds the Win32 program that the Wine tests drive the window
# with (scripts/test-windows.sh). Installs what it needs with apt-get (through
# sudo when not run as root): the MinGW-w64 cross compiler, CMake, the
# header-only libraries of quorvex-cli, icoutils (the icon), nsis and zip.
set -euo pipefail
cd "$(dirname "$0")/.."

build="build-windows-package"
dist="dist"
with_tests=0
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build="$2"; shift 2 ;;
    --dist) dist="$2"; shift 2 ;;
    --with-tests) with_tests=1; shift ;;
    -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "build-windows: unknown option $1" >&2; exit 2 ;;
    esac
done

# Others on the machine may be running apt at the same time: wait for the lock.
wanted=(g++-mingw-w64-x86-64 cmake make nlohmann-json3-dev icoutils nsis zip)
missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "build-windows: installing ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
        --no-install-recommends "${missing[@]}"
fi

build="$(realpath -m "$build")"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=(quorvex quorvex-cli)
[ "$with_tests" -eq 1 ] && targets+=(quorvex-window-driver)
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${targets[@]}"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
name="quorvex-$version-windows-x64"
mkdir -p "$dist"
dist="$(cd "$dist" && pwd)"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT

# The folder as the zip holds it and the installer installs it; texts with CR LF, as Windows' editors
# expect, and README.txt with a byte-order mark: without it Notepad before Windows 10 1903 reads
# UTF-8 as the system's code page.
folder="$stage/Quorvex-$version"
mkdir -p "$folder"
for exe in src/quorvex.exe src/cli/quorvex-cli.exe; do
    x86_64-w64-mingw32-strip -o "$folder/$(basename "$exe")" "$build/$exe"
done
sed 's/$/\r/' LICENSE >"$folder/LICENSE.txt"
{
    printf '\xef\xbb\xbf'
    sed "s/@VERSION@/$version/g; s/\$/\r/" packaging/windows/README.txt
} >"$folder/README.txt"

# Each program needs only DLLs that every Windows has, and imports no function
# that Windows 7 SP1, the oldest supported, lacks (the loader would refuse to
# start it): those are looked up at run time. The list holds the newer functions
# a program of this kind could reach; SetDefaultDllDirectories and its kin come
# to Windows 7 only with an update (KB2533623).
newer_than_windows7='GetSystemTimePreciseAsFileTime|CreateFile2|CopyFile2|GetOverlappedResultEx|WaitOnAddress|WakeByAddressSingle|WakeByAddressAll|InitializeSynchronizationBarrier|EnterSynchronizationBarrier|GetCurrentThreadStackLimits|SetThreadDescription|GetThreadDescription|SetDefaultDllDirectories|AddDllDirectory|RemoveDllDirectory|GetProcessMitigationPolicy|SetProcessMitigationPolicy|GetCurrentPackageId|GetCurrentPackageFullName|GetDpiForWindow|GetDpiForSystem|GetDpiForMonitor|SetProcessDpiAwareness|SetProcessDpiAwarenessContext|SetThreadDpiAwarenessContext|GetThreadDpiAwarenessContext|GetWindowDpiAwarenessContext|AreDpiAwarenessContextsEqual|AdjustWindowRectExForDpi|SystemParametersInfoForDpi|GetSystemMetricsForDpi|EnableNonClientDpiScaling|LogicalToPhysicalPointForPerMonitorDPI|PhysicalToLogicalPointForPerMonitorDPI|SetCoalescableTimer|EnableMouseInPointer|GetPointerInfo'
for exe in "$folder"/*.exe; do
    imports="$(x86_64-w64-mingw32-objdump -p "$exe")"
    extra="$(sed -n 's/^\s*DLL Name: //p' <<<"$imports" | tr '[:upper:]' '[:lower:]' |
        grep -Ev '^(kernel32|user32|gdi32|comctl32|advapi32|setupapi|msvcrt|ntdll|shell32)\.dll$' || true)"
    if [ -n "$extra" ]; then
        echo "build-windows: $(basename "$exe") needs $extra" >&2
        exit 1
    fi
    newer="$(sed -n '/^The Import Tables/,/^The Export Tables\|^PE File Base Relocations/p' <<<"$imports" |
        grep -oE "\b($newer_than_windows7)\b" | sort -u | tr '\n' ' ' || true)"
    if [ -n "$newer" ]; then
        echo "build-windows: $(basename "$exe") imports what Windows 7 SP1 lacks: $newer" >&2
        exit 1
    fi
done

rm -f "$dist/$name.zip" "$dist/$name-setup.exe" "$dist/$name-sha256.txt"
(cd "$stage" && TZ=UTC zip -q -X -r "$dist/$name.zip" "Quorvex-$version")
makensis -V2 -DVERSION="$version" -DSTAGE="$folder" -DOUTFILE="$dist/$name-setup.exe" \
    -DICON="$build/src/resources/quorvex/quorvex.ico" packaging/windows/quorvex.nsi

# In sha256sum's form (sha256sum -c checks it), with CR LF for Notepad.
(cd "$dist" && sha256sum "$name.zip" "$name-setup.exe" | sed 's/$/\r/') >"$dist/$name-sha256.txt"

echo "build-windows: $dist/$name.zip"
echo "build-windows: $dist/$name-setup.exe"
echo "build-windows: $dist/$name-sha256.txt"
