#!/usr/bin/env bash
# Takes the README's picture of the window (docs/screenshot.png): the tool on a
# virtual X screen the size of its window, with the CJK font, connected to the
# simulator in demo mode so every box shows what a connect reads.
#   scripts/screenshot.sh [BUILD_FOLDER]    (default build-run/, as run.sh builds it)
# Installs what it lacks with apt-get (Xvfb, xauth, ImageMagick's import, xdotool).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-deps.sh
ensure_deps xvfb xauth imagemagick xdotool

build="${1:-build-run}"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target quorvex quorvex-devsim

out="$PWD/docs/screenshot.png"
mkdir -p docs
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"

# Runs on the virtual screen. No window manager: the window has no frame and,
# centred on a screen of its own size, fills it.
cat >"$scratch/shoot.sh" <<'EOF'
set -euo pipefail
build="$1" out="$2"
./"$build"/tools/devsim/quorvex-devsim --demo --quiet &
sim=$!
tool=
trap 'kill $tool $sim 2>/dev/null || true; wait 2>/dev/null || true' EXIT
link="$XDG_RUNTIME_DIR/quorvex/ports/quorvex-devsim"
for _ in $(seq 100); do [ -L "$link" ] && break; sleep 0.05; done
[ -L "$link" ] || { echo "screenshot: the simulator offered no port" >&2; exit 1; }
./"$build"/src/quorvex &
tool=$!
xdotool search --sync --name 'Quorvex-V1.00' >/dev/null
sleep 1
# 连接 (the connect button) sits at 176, 16 in the port frame at 32, 40; 64 x 32.
xdotool mousemove 240 72 click 1
sleep 3 # 400 ms of pauses and three replies
xdotool mousemove 589 587
sleep 0.5
import -window root "$out"
EOF

XDG_RUNTIME_DIR="$scratch/runtime" xvfb-run -a -s "-screen 0 590x588x24" bash "$scratch/shoot.sh" "$build" "$out"
echo "screenshot: $out"
