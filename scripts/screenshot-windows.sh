#!/usr/bin/env bash
# Takes the picture of the Windows window (docs/screenshot-windows.png): quorvex.exe
# under Wine on a virtual X screen, connected to the simulator in demo mode
# (offered to Wine as COM7), so every box shows what a connect reads. Wine
# draws the frame and title bar itself; its fonts stand in for Windows' own.
#   scripts/screenshot-windows.sh [WINDOWS_BUILD] [LINUX_BUILD]
#       (default build-windows-package/ and build-windows-tests/, as scripts/test-windows.sh makes them)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-deps.sh
ensure_deps wine fonts-wine xvfb xauth locales fonts-wqy-microhei

win="$(realpath -m "${1:-build-windows-package}")"
linux="$(realpath -m "${2:-build-windows-tests}")"
[ -f "$win/tests/win32/quorvex-window-driver.exe" ] || scripts/build-windows.sh --build "$win" --with-tests
if [ ! -x "$linux/tools/devsim/quorvex-devsim" ]; then
    cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$linux" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target quorvex-devsim
fi
locale -a 2>/dev/null | grep -qix 'zh_CN.utf8' || { echo "screenshot-windows: generate zh_CN.UTF-8 first (scripts/test-windows.sh does)" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
cat >"$scratch/shoot.sh" <<'EOF'
set -euo pipefail
win="$1" linux="$2" scratch="$3" out="$4"
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=zh_CN.UTF-8
unset LC_ALL
wineboot -i >/dev/null 2>&1
cat >"$scratch/setup.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Decorated"="N"
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Tahoma"="WenQuanYi Micro Hei"
"MS Shell Dlg"="WenQuanYi Micro Hei"
"SimSun"="WenQuanYi Micro Hei"
REG
wine regedit /S "Z:${scratch//\//\\}\\setup.reg" >/dev/null 2>&1
"$linux/tools/devsim/quorvex-devsim" --demo --quiet --name screenshot >"$scratch/devsim.log" &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^terminal: ' "$scratch/devsim.log" && break; sleep 0.05; done
ln -s "$(sed -n 's/^terminal: //p' "$scratch/devsim.log")" "$WINEPREFIX/dosdevices/com7"
exe="Z:${win//\//\\}\\src\\quorvex.exe"
bmp="Z:${scratch//\//\\}\\window.bmp"
{
    echo "addport 7 Quorvex simulator (COM7)"
    echo "launch \"$exe\""
    sleep 1
    echo "click 连接按钮"
    sleep 3 # 400 ms of pauses and three replies
    echo "screenshot $bmp"
    echo "close"
    echo "quit"
} | wine "$win/tests/win32/quorvex-window-driver.exe" 2>/dev/null
python3 tests/win32/bmp_to_png.py "$scratch/window.bmp" "$out"
EOF
XDG_RUNTIME_DIR="$scratch/runtime" xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    bash "$scratch/shoot.sh" "$win" "$linux" "$scratch" "$PWD/docs/screenshot-windows.png" >/dev/null
echo "screenshot-windows: $PWD/docs/screenshot-windows.png"
