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
#    WaitCommEvent, which completes at once on a pseudo-terminal, spins a core);
#  - the main cases of quorvex-cli's own device tests, with their expected
#    results: write --set and the read-back, read --json, send (the reply's
#    bytes; a Chinese text as GBK), a refusing and a silent device, --dry-run;
#    every line the simulator received checked byte for byte;
#  - COM7 registered with SetupAPI as a USB adapter (instance id, hardware id,
#    location), and a COM12 as one interface of a composite adapter: ports and
#    ports --json show their USB ids, serial number, location and interface,
#    and read --port serial=... and usb=... reach the simulator.
# What Wine cannot show: real USB serial drivers (their timing and
# WaitCommEvent), exclusive access (Wine lets a second program open the port),
# parent devices (its CM_Get_Parent fails: a serial number that only the
# parent's instance id holds, as for one interface of a composite adapter, is
# not shown here).
#   scripts/check-windows-wine.sh [WINDOWS_BUILD] [LINUX_BUILD]   (default build-windows/ and build/)
# A Windows build folder that is not there is made by scripts/check-windows-build.sh;
# of either build only what runs here is brought up to date.
# About 35 s with Wine installed; installing it takes 105 MB of packages.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-deps.sh
ensure_deps wine locales jq

win="$(realpath -m "${1:-build-windows}")"
linux="$(realpath -m "${2:-build}")"
failures=0
fail() { echo "check-windows-wine: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "check-windows-wine: ok: $*"; }

if [ -f "$win/CMakeCache.txt" ]; then
    cmake --build "$win" -j "$(nproc)" --target quorvex-cli quorvex-gbk-table quorvex-window-driver >/dev/null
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
ensure_chinese_locale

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

# The command line program's own device tests, on Windows: the same commands
# and the same expected results (exit codes; the JSON, one array with one
# object per port whose exit is the program's and whose error is null exactly on
# success; results on stdout, messages on stderr), with every line the
# simulator received checked byte for byte in its log (where \r, \n and bytes
# outside ASCII are written escaped). COM7 is named by its number: Wine lists
# no ports by itself, and it is registered only for the port list's checks below.
enter='+++@@@AAA=setting\r\n' ver='+++@@@AAA=Ver\r\n' query='+++@@@AAA=?\r\n' working='+++@@@AAA=working\r\n'
# The lines received so far; the last may be logged a moment after the program
# ended, so first up to a second for $1 of them.
received_lines() {
    for _ in $(seq 20); do
        [ "$(grep -c '^\[ *[0-9.]*\] rx ' "$work/devsim.log")" -ge "${1:-0}" ] && break
        sleep 0.05
    done
    sed -n 's/^\[ *[0-9.]*\] rx //p' "$work/devsim.log"
}
lines_are() { [ "$(received_lines $#)" = "$(printf '%s\n' "$@")" ]; }
# The run's JSON holds one result, for COM7, that agrees with the exit code, and $1 holds of it.
json_result() {
    jq -e --argjson rc "$rc" --arg path '\\.\COM7' \
        "type == \"array\" and length == 1 and (.[0] | .port == \"COM7\" and .exit == \$rc
         and ((.error == null) == (\$rc == 0)) and (${1:-true}))" "$work/out" >/dev/null 2>&1
}
# Passes when the command after the name succeeds; else shows the run.
verdict() {
    local what="$1"
    shift
    if "$@"; then
        pass "$what (exit $rc, $wall s)"
    else
        fail "$what: exit $rc; stdout, stderr and the lines the simulator received:"
        cat "$work/out" "$work/err" >&2
        received_lines >&2
        # A short output as its bytes: line ends and all.
        [ "$(wc -c <"$work/out.raw")" -gt 64 ] || od -An -c "$work/out.raw" >&2
    fi
}
err_is() { [ "$(tr -d '\r' <"$work/err")" = "$1" ]; }

# Write one field over the current values; the device gets the set line of
# all ten, then a second program reads back what it keeps. What write prints is the read-back.
after='{"com1.baud": "9600", "com1.parity": "none", "com2.baud": "19200", "com2.parity": "none",
    "com3.baud": "9600", "com3.parity": "none", "com4.baud": "9600", "com4.parity": "none",
    "timeout": "1000", "interval": "100"}'
start_devsim
run_cli write --json -p COM7 --set com2.baud=19200
written() {
    [ "$rc" -eq 0 ] && err_is '' && json_result ".path == \$path and .parameters == $after" &&
        lines_are "$enter" "$ver" "$query" '+++@@@AAA=9600,none,19200,none,9600,none,9600,none,1000,100\r\n' \
            "$query" "$working"
}
verdict "write --json --set com2.baud=19200: the set line and the read-back" written
run_cli read --json -p COM7
read_back() {
    [ "$rc" -eq 0 ] && err_is '' && json_result ".path == \$path and .version == \"V1.20\" and (has(\"raw\") | not) and .parameters == $after" &&
        [ "$(received_lines 10 | tail -n 4)" = "$(printf '%s\n' "$enter" "$ver" "$query" "$working")" ]
}
verdict "read --json: the device keeps what was written, back in working mode" read_back

# A free line and its reply, as it came; the device stays in settings mode.
start_devsim
run_cli send -p COM7 '+++@@@AAA=Ver'
sent() { [ "$rc" -eq 0 ] && err_is '' && cmp -s "$work/out.raw" <(printf 'V1.20\r\n') &&
    lines_are "$enter" "$ver" "$query" "$ver"; }
verdict "send +++@@@AAA=Ver: the reply's bytes on stdout" sent
# A Chinese text goes out as its GBK bytes (the device has no answer to it).
start_devsim
run_cli send --reply-ms 300 -p COM7 '设置'
sent_gbk() { [ "$rc" -eq 4 ] && [ ! -s "$work/out" ] && grep -q 'no reply within 300 ms' "$work/err" &&
    [ "$(received_lines 4 | tail -n 1)" = '\xc9\xe8\xd6\xc3\r\n' ]; }
verdict "send 设置: C9 E8 D6 C3 CR LF received, no reply within 300 ms" sent_gbk

# A refusing and a silent device: exit 4, one attempt, nothing more goes out.
start_devsim --fault refuse
run_cli write --json -p COM7 --set timeout=5
refused() { [ "$rc" -eq 4 ] && grep -q 'refused settings mode' "$work/err" &&
    json_result '.error | test("refused settings mode")' && lines_are "$enter"; }
verdict "write --json to a device that refuses settings mode" refused
start_devsim --fault silent
run_cli write -p COM7 --set timeout=5
silent() { [ "$rc" -eq 4 ] && [ ! -s "$work/out" ] && grep -q 'did not answer' "$work/err" &&
    lines_are "$enter" && awk -v w="$wall" 'BEGIN { exit !(w >= 2.4) }'; }
verdict "write to a silent device: the full wait for a reply" silent

# A dry run prints the set line and opens no port; a bad value is still refused.
start_devsim
run_cli write --dry-run -p COM7 --set com2.baud=19200 --set timeout=5
dry_text() { [ "$rc" -eq 0 ] && [ "$(cat "$work/out")" = 'COM7 (\\.\COM7): +++@@@AAA=*,*,19200,*,*,*,*,*,5,*' ] &&
    grep -q 'dry run, no port opened' "$work/err"; }
verdict "write --dry-run" dry_text
run_cli write --dry-run --json -p COM7 --set interval=7
verdict "write --dry-run --json" eval '[ "$rc" -eq 0 ] && json_result ".set_line == \"+++@@@AAA=*,*,*,*,*,*,*,*,*,7\""'
run_cli write --dry-run -p COM7 --set timeout=10001
sleep 0.05
verdict "write --dry-run --set timeout=10001 refused; no dry run sent anything" \
    eval '[ "$rc" -eq 2 ] && [ ! -s "$work/out" ] && grep -q timeout "$work/err" && [ -z "$(received_lines)" ]'

# The port list. Wine's SetupAPI lists no COM ports of its own: the window
# tests' driver registers them as a driver registers a USB adapter. COM7 is a
# whole device (its instance id ends in the serial number), COM12 one
# interface of a composite adapter with nothing behind it (Windows made its
# instance id's last part up; the serial number would be its parent's, which
# Wine cannot show). Listing opens no port.
registered="$(printf '%s\n' \
    'addusbport 7 USB\VID_0403&PID_6001\A50285BI USB\VID_0403&PID_6001&REV_0600 Port_#0002.Hub_#0001 USB Serial Port (COM7)' \
    'addusbport 12 USB\VID_0403&PID_6011&MI_01\7&1C0D2F1&0&0001 USB\VID_0403&PID_6011&REV_0800&MI_01 Port_#0003.Hub_#0001 USB Serial Port (COM12)' \
    quit | wine "$win/tests/win32/quorvex-window-driver.exe" 2>/dev/null)" || true
[ "$registered" = "$(printf 'ok\nok\nok')" ] || fail "COM7 and COM12 registered with SetupAPI: $registered"
run_cli ports --json
listed_json() {
    # Each with these keys and values (keys may be added to the contract).
    [ "$rc" -eq 0 ] && err_is '' && jq -e 'def holds($o): . as $p | all($o | to_entries[]; $p[.key] == .value);
        length == 2
        and any(.[]; holds({"port": "COM7", "path": "\\\\.\\COM7", "description": "USB Serial Port (COM7)",
            "usb": "0403:6001", "serial": "A50285BI", "location": "Port_#0002.Hub_#0001", "interface": null, "byId": null}))
        and any(.[]; holds({"port": "COM12", "path": "\\\\.\\COM12", "description": "USB Serial Port (COM12)",
            "usb": "0403:6011", "serial": null, "location": "Port_#0003.Hub_#0001", "interface": "01", "byId": null}))' \
        "$work/out" >/dev/null && [ -z "$(received_lines)" ]
}
verdict "ports --json: the USB ids, serial number, location and interface from SetupAPI, opening no port" listed_json
run_cli ports
listed_text() {
    [ "$rc" -eq 0 ] && [ "$(wc -l <"$work/out")" -eq 2 ] &&
        grep -qFx 'COM7   \\.\COM7   USB Serial Port (COM7)  id=0403:6001  serial=A50285BI  usb=Port_#0002.Hub_#0001' "$work/out" &&
        grep -qFx 'COM12  \\.\COM12  USB Serial Port (COM12)  id=0403:6011  usb=Port_#0003.Hub_#0001:01' "$work/out"
}
verdict "ports: each adapter's identity in the forms --port takes" listed_text

run_cli read --json -p serial=A50285BI
by_serial() {
    [ "$rc" -eq 0 ] && err_is '' && jq -e 'length == 1 and (.[0] | .port == "serial=A50285BI"
        and .path == "\\\\.\\COM7" and .exit == 0 and .error == null and .version == "V1.20")' "$work/out" >/dev/null &&
        lines_are "$enter" "$ver" "$query" "$working"
}
verdict "read --json --port serial=A50285BI: COM7's device, named as given" by_serial
run_cli read -p usb=Port_#0002.Hub_#0001
by_location() {
    [ "$rc" -eq 0 ] && [ "$(cat "$work/out")" = "usb=Port_#0002.Hub_#0001 (\\\\.\\COM7)${expected_read#*\)}" ] &&
        [ "$(received_lines 8 | tail -n 4)" = "$(printf '%s\n' "$enter" "$ver" "$query" "$working")" ]
}
verdict "read --port usb=Port_#0002.Hub_#0001: COM7's device" by_location
stop_devsim

[ "$failures" -eq 0 ] || { echo "check-windows-wine: $failures check(s) failed" >&2; exit 1; }
echo "check-windows-wine: ok"
