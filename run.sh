#!/usr/bin/env bash
# Builds and starts the tool with a simulated device attached: the simulator
# offers a virtual port (settings mode always open) that the tool lists first.
# Arguments go to the simulator, e.g. ./run.sh --window-ms 5000 to keep the real
# 5-second power-on window (press a key in this terminal to power-cycle it).
# Installs only what building and running need; ./test.sh adds the test tools.
set -euo pipefail
cd "$(dirname "$0")"

# Qt aborts a window that finds no display; say what to do before building.
instead="run it in a desktop session, or start the window unseen with QT_QPA_PLATFORM=offscreen ./run.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "./run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset): $instead" >&2
    exit 1
fi

. scripts/ensure-deps.sh
ensure_deps
# A build folder of its own: the suite's build/ keeps its tests.
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build-run -j "$(nproc)" --target quorvex quorvex-cli quorvex-devsim

# Where the three programs are, said when the window closes: the simulator and
# the CLI can be run from the clone by these paths (docs/cli.md).
where() {
    local name path label
    echo "./run.sh: the programs are in build-run/:"
    while IFS=$'\t' read -r name path; do
        case "$name" in
        quorvex) label=window ;;
        quorvex-cli) label=CLI ;;
        quorvex-devsim) label=simulator ;;
        *) continue ;;
        esac
        printf '  %-10s %s\n' "$label" "${path#"$PWD"/}"
    done <build-run/programs.tsv
}

# What the run leaves behind, undone on the way out (newest first).
cleanup=()
trap 'for c in "${cleanup[@]}"; do eval "$c" || true; done' EXIT
# The tool lists virtual ports only from a runtime folder that is this user's
# own with mode 0700. A shell without a login session (root in a container)
# has none: this run gets a private one, shared by the simulator and the tool.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ] ||
   [ "$(stat -L -c '%u %a' "$XDG_RUNTIME_DIR")" != "$(id -u) 700" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d) # made with mode 0700
    export XDG_RUNTIME_DIR
    cleanup+=('rm -rf "$XDG_RUNTIME_DIR"')
fi

sim_args=("$@")
[ ${#sim_args[@]} -eq 0 ] && sim_args=(--demo)
# A background command's input would be /dev/null: give the simulator this
# script's own (the terminal), where a key press power-cycles the device.
./build-run/tools/devsim/quorvex-devsim "${sim_args[@]}" <&0 &
sim=$!
cleanup=('kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null' "${cleanup[@]}")
# The tool lists the ports once at start-up: wait for the simulator's link.
link="$XDG_RUNTIME_DIR/quorvex/ports/quorvex-devsim"
for _ in $(seq 100); do [ -L "$link" ] && break; sleep 0.05; done
status=0
./build-run/src/quorvex || status=$?
# A display that is named but cannot be reached ends in Qt's abort all the same.
if [ "$status" -eq 134 ]; then
    echo "./run.sh: the window could not open its display: $instead" >&2
fi
where
exit "$status"
