#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/) and prints one table measured
# in one run (about five minutes): the commands' latency against the floor that
# the protocol sets, the end of a frame, start-up and footprint next to a bare
# floor program and a peer terminal on a private Xvfb display, the frame
# collector's CPU, quorvex-cli's write with read-back against its floor and
# on eight ports at once, and quorvex-cli station writing unit after unit on
# devices the bench powers off and on: a unit against its floor, 32 ports
# against one, and its processor time per unit and while it waits for a
# power-on. docs/performance.md explains every figure.
#   ./bench.sh                 the whole table
#   ./bench.sh --rounds 20     more command rounds; see --help for the rest
#   ./bench.sh --no-latency --no-startup --no-cli
#                              the station's figures alone (about 35 s)
#   ./bench.sh --window-before OLD/src/quorvex --cli-before OLD/src/cli/quorvex-cli
#                              an earlier build's programs measured beside these
#   ./bench.sh --lock-on-tmpfs ...
#                              as root: the serial port's lock directory on a
#                              tmpfs seen by this run alone (a private mount
#                              namespace), as a stock Debian has it; shows what
#                              the lock file's disk writes cost on this machine
set -euo pipefail
cd "$(dirname "$0")"

wrap=()
if [ "${1:-}" = "--lock-on-tmpfs" ]; then
    shift
    [ "$(id -u)" -eq 0 ] || { echo "--lock-on-tmpfs needs root (a mount namespace of its own)" >&2; exit 1; }
    lockdir=$(readlink -f /var/lock)
    wrap=(unshare --mount --propagation private sh -c 'mount -t tmpfs -o mode=1777 tmpfs "$0" && exec "$@"' "$lockdir")
fi
. scripts/ensure-deps.sh
# Xvfb for the display, xev (x11-utils) to see windows map, xdotool to click,
# the peer program itself, and Qt SerialPort for the floor program's port list.
ensure_deps xvfb x11-utils xdotool cutecom qt6-serialport-dev

log=$(mktemp)
if ! { cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BENCH=ON &&
       cmake --build build-bench -j "$(nproc)" --target quorvex-bench; } >"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    exit 1
fi
rm -f "$log"

# A display of our own: Xvfb picks a free number and writes it to fd 9.
displayfile=$(mktemp)
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$displayfile"' EXIT
for _ in $(seq 200); do [ -s "$displayfile" ] && break; sleep 0.05; done
[ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=":$(tr -d '[:space:]' <"$displayfile")"

${wrap[@]+"${wrap[@]}"} ./build-bench/bench/quorvex-bench --display "$display" "$@"
