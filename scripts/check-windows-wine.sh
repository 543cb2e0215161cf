#!/usr/bin/env bash
# Runs the Windows build under Wine, beside the Linux build:
#  - the GBK conversions (code page 936) give what the Linux ones (iconv) give,
#    for every one- and two-byte text and every character of the basic plane;
#  - quorvex-cli.exe reads the simulator, offered to Wine as COM7 (a link to
#    its pseudo-terminal), with the output and exit code of a good read, and an
#    absent port fails as it should;
#  - between replies the program sleeps: with replies 1.5 s late, the six more
#    seconds of waiting cost the program and Wine's server together less than a
#    tenth of that in processor time (a reader that re-armed Wine's
#    WaitCommEvent, which completes at once on a pseudo-terminal, spins a core).
# What Wine cannot show: real USB serial drivers (their timing and
# WaitCommEvent), exclusive access (Wine lets a second program open the port).
#   scripts/check-windows-wine.sh [WINDOWS_BUILD] [LINUX_BUILD]   (default build-windows/ and build/)
# A Windows build folder that is not there is made by scripts/check-windows-build.sh;
# of either build only what runs here is brought up to date.
# About 20 s with Wine installed; installing it takes 105 MB of packages.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-deps.sh
ensure_deps wine locales

win="$(realpath -m "${1:-build-windows}")"
linux="$(realpath -m "${2:-build}")"
failures=0
fail() { echo "check-windows-wine: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "check-windows-wine: ok: $*"; }

if [ -f "$win/CMakeCache.txt" ]; then
    cmake --build "$win" -j "$(nproc)" --target quorvex-cli quorvex-gbk-table >/dev/null
else
    scripts/check-windows-build.sh "$win"
fi
# The GBK table is built with the tests; a configured folder keeps its other settings.
if [ -f "$linux/CMakeCache.txt" ]; then
    cmake -S . -B "$linux" -DBUILD_TESTING=ON >/dev/null
else
    cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
fi
cmake --build "$linux" -j "$(nproc)" --target quorvex-devsim quorvex-gbk-table >/dev/null
cli="$win/src/cli/quorvex-cli.exe"
devsim="$linux/tools/devsim/quorvex-devsim"

# A Chinese Windows: the ANSI code page is 936 only with a locale glibc has.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null ||
        echo 'zh_CN.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo[@]}" locale-gen >/dev/null
fi

work="$(mktemp -d)"
devsim_pid=""
export WINEPREFIX="$work/prefix" WINEDEBUG=-all LANG=zh_CN.UTF-8
unset LC_ALL
stop_devsim() {
    if [ -n "$devsim_pid" ]; then
        kill "$devsim_pid" 2>/dev/null || true
        wait "$devsim_pid" 2>/dev/null || true
    fi
    devsim_pid=""
}
cleanup() {
    stop_devsim
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# One server for the prefix and every run, started first (its processor time
# is measured below), then the prefix made. The server takes the simulator's
# terminal as its controlling one and prints its objects when the simulator
# hangs it up: that goes to a log.
mkdir -p "$WINEPREFIX"
wineserver -p >"$work/wineserver.log" 2>&1
wineboot -i >/dev/null 2>&1
server=""
for p in /proc/[0-9]*; do
    case "$(cat "$p/comm" 2>/dev/null)" in wineserver*) ;; *) continue ;; esac
    { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && server="${p#/proc/}"
done
[ -n "$server" ] || { echo "check-windows-wine: no wineserver for $WINEPREFIX" >&2; exit 1; }
server_ticks() { awk '{print $14 + $15}' "/proc/$server/stat"; }
ticks_per_s="$(getconf CLK_TCK)"

# The same table from both conversions.
"$linux/tests/windows/quorvex-gbk-table" >"$work/gbk-linux.txt"
wine "$win/tests/windows/quorvex-gbk-table.exe" >"$work/gbk-windows.txt" 2>"$work/gbk.err" || true
if cmp -s "$work/gbk-linux.txt" "$work/gbk-windows.txt"; then
    pass "GBK conversions equal on Linux and Windows ($(wc -l <"$work/gbk-linux.txt") cases)"
else
    fail "GBK conversions differ (< Linux, > Windows):"
    diff "$work/gbk-linux.txt" "$work/gbk-windows.txt" | head -20 >&2 || true
fi

# The simulator, offered to Wine as COM7.
start_devsim() {
    stop_devsim
    local runtime="$work/runtime"
    rm -rf "$runtime"
    mkdir -m 700 "$runtime"
    XDG_RUNTIME_DIR="$runtime" "$devsim" --demo "$@" >"$work/devsim.log" 2>&1 &
    devsim_pid=$!
    local link="$runtime/quorvex/ports/quorvex-devsim"
    for _ in $(seq 100); do
        [ -L "$link" ] && break
        sleep 0.05
    done
    [ -L "$link" ] || { echo "check-windows-wine: the simulator offered no port" >&2; cat "$work/devsim.log" >&2; exit 1; }
    ln -sfn "$(readlink -f "$link")" "$WINEPREFIX/dosdevices/com7"
}

# Runs quorvex-cli.exe with the arguments given: its output (line ends as on
# Linux) in $work/out, $work/err; exit code in $rc; wall seconds in $wall;
# processor seconds of the program and of the server in $cpu.
run_cli() {
    local ticks_before ticks_after
    ticks_before="$(server_ticks)"
    rc=0
    TIMEFORMAT='%3R %3U %3S'
    { time wine "$cli" "$@" >"$work/out.raw" 2>"$work/err"; } 2>"$work/time" || rc=$?
    ticks_after="$(server_ticks)"
    tr -d '\r' <"$work/out.raw" >"$work/out"
    read -r wall cpu < <(tail -1 "$work/time" |
        awk -v t="$((ticks_after - ticks_before))" -v hz="$ticks_per_s" '{ print $1, $2 + $3 + t / hz }')
}

expected_read='COM7 (\\.\COM7)
  version      V1.20
  com1.baud    9600
  com1.parity  none
  com2.baud    9600
  com2.parity  none
  com3.baud    9600
  com3.parity  none
  com4.baud    9600
  com4.parity  none
  timeout      1000
  interval     100'
check_read() {
    local what="$1"
    if [ "$rc" -eq 0 ] && [ "$(cat "$work/out")" = "$expected_read" ]; then
        pass "$what (exit 0, $wall s, $(printf '%.2f' "$cpu") s of processor time)"
    else
        fail "$what: exit $rc, output:"
        cat "$work/out" "$work/err" >&2
        echo "the simulator's log:" >&2
        cat "$work/devsim.log" >&2
    fi
}

run_cli --version >/dev/null # Wine's first start of a program is slower

start_devsim
run_cli read --port COM7
check_read "read --port COM7"
fast_wall="$wall" fast_cpu="$cpu"

start_devsim --fault slow:1500
run_cli read --port COM7
check_read "read --port COM7 with replies 1.5 s late"
read -r extra_wall extra_cpu calm < <(awk -v w="$wall" -v c="$cpu" -v fw="$fast_wall" -v fc="$fast_cpu" \
    'BEGIN { printf "%.2f %.2f %d\n", w - fw, c - fc, (w - fw >= 5 && c - fc < (w - fw) / 10) }')
if [ "$calm" -eq 1 ]; then
    pass "the late replies' $extra_wall s more of waiting cost $extra_cpu s of processor time"
else
    fail "the late replies' $extra_wall s more of waiting cost $extra_cpu s of processor time (at most a tenth allowed)"
fi
stop_devsim

run_cli read --port COM8
if [ "$rc" -eq 3 ] && grep -q 'COM8' "$work/err"; then
    pass "read --port COM8 (absent): exit 3, $(cat "$work/err")"
else
    fail "read --port COM8 (absent): exit $rc (3 expected), $(cat "$work/err")"
fi

[ "$failures" -eq 0 ] || { echo "check-windows-wine: $failures check(s) failed" >&2; exit 1; }
echo "check-windows-wine: ok"
