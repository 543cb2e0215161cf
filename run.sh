#!/usr/bin/env bash
# Builds and starts the tool with a simulated device attached: the simulator
# offers a virtual port (settings mode always open) that the tool lists first.
# Arguments go to the simulator, e.g. ./run.sh --window-ms 5000 to keep the real
# 5-second power-on window (press a key in this terminal to power-cycle it).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure-deps.sh
ensure_deps
# A build folder of its own: the suite's build/ keeps its tests.
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build-run -j "$(nproc)" --target quorvex quorvex-devsim

sim_args=("$@")
[ ${#sim_args[@]} -eq 0 ] && sim_args=(--demo)
# A background command's input would be /dev/null: give the simulator this
# script's own (the terminal), where a key press power-cycles the device.
./build-run/tools/devsim/quorvex-devsim "${sim_args[@]}" <&0 &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null' EXIT
# The tool lists the ports once at start-up: wait for the simulator's link.
link="${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -un)}/quorvex/ports/quorvex-devsim"
for _ in $(seq 100); do [ -L "$link" ] && break; sleep 0.05; done
./build-run/src/quorvex
