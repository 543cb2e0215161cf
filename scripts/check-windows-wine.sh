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
#  - write --from and --log with Chinese file names in a folder whose path is
#    over 260 characters;
#  - COM7 registered with SetupAPI as a USB adapter (instance id, hardware id,
#    location), and a COM12 as one interface of a composite adapter: ports and
#    ports --json show their USB ids, serial number, location and interface,
#    and read --port serial=... and usb=... reach the simulator;
#  - the main cases again under code pages 1252 (LANG=en_US.UTF-8) and 65001
#    (LC_CTYPE=hi_IN.UTF-8): their output and every byte at the device equal
#    the 936 run's, and a port with a Chinese name is listed alike;
#  - a crash (a fault, in a thread's clean-up too, an uncaught exception, an
#    abort) ends with exit 70, never 0;
#  - on a console (a pseudo-terminal), the texts show right and the console's
#    code pages and modes are left as found;
#  - the port closed at random moments of 50 reads and writes (ten at a time):
#    no crash, only the results 0, 3, 4 and 8.
# What Wine cannot show: real USB serial drivers (their timing and
# WaitCommEvent), exclusive access (Wine lets a second program open the port),
# parent devices (its CM_Get_Parent fails: a serial number that only the
# parent's instance id holds, as for one interface of a composite adapter, is
# not shown here).
#   scripts/check-windows-wine.sh [WINDOWS_BUILD] [LINUX_BUILD]   (default build-windows/ and build/)
# A Windows build folder that is not there is made by scripts/check-windows-build.sh;
# of either build only what runs here is brought up to date.
# About 100 s with Wine installed (35 s of it the 1252 and 65001 runs, 15 s
# the closed ports); installing it takes 105 MB of packages.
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
    cmake --build "$win" -j "$(nproc)" --target quorvex-cli quorvex-gbk-table quorvex-window-driver \
        quorvex-crash-probe quorvex-console-probe >/dev/null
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

# A Chinese Windows: the ANSI code page is 936 only with a locale glibc has;
# 1252 and 65001 below with en_US and hi_IN.
ensure_locales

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
# The server's wake-ups: it sleeps until a program asks something of it, and
# every read a program completes on a port is a few of its requests.
server_wakes() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$server/status"; }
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

# A simulator (the arguments after the first three) in a runtime folder of its
# own ($1, made afresh), its output in $3, offered to Wine as COM$2 once its
# port is there; its process id in $offered_pid. False when no port came.
offer_devsim() {
    local runtime="$1" com="$2" log="$3"
    shift 3
    rm -rf "$runtime"
    mkdir -m 700 -p "$runtime"
    XDG_RUNTIME_DIR="$runtime" "$devsim" "$@" >"$log" 2>&1 &
    offered_pid=$!
    local link="$runtime/quorvex/ports/quorvex-devsim"
    for _ in $(seq 250); do
        [ -L "$link" ] && break
        sleep 0.02
    done
    [ -L "$link" ] && ln -sfn "$(readlink -f "$link")" "$WINEPREFIX/dosdevices/com$com"
}

# The simulator, offered to Wine as COM7.
start_devsim() {
    stop_devsim
    local offered=0
    offer_devsim "$work/runtime" 7 "$work/devsim.log" --demo "$@" || offered=1
    devsim_pid=$offered_pid
    [ "$offered" -eq 0 ] || { echo "check-windows-wine: the simulator offered no port" >&2; cat "$work/devsim.log" >&2; exit 1; }
}

# Runs quorvex-cli.exe with the arguments given: its output (line ends as on
# Linux) in $work/out, $work/err; exit code in $rc; wall seconds in $wall;
# processor seconds of the program and of the server in $cpu; the server's
# wake-ups in $wakes.
run_cli() {
    local ticks_before ticks_after wakes_before
    ticks_before="$(server_ticks)"
    wakes_before="$(server_wakes)"
    rc=0
    TIMEFORMAT='%3R %3U %3S'
    { time wine "$cli" "$@" >"$work/out.raw" 2>"$work/err"; } 2>"$work/time" || rc=$?
    ticks_after="$(server_ticks)"
    wakes=$(($(server_wakes) - wakes_before))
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
fast_wall="$wall" fast_cpu="$cpu" fast_wakes="$wakes"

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
# ... and the reader waits for bytes with the port's whole read time-out (a
# second), not in short reads one after the other: measured here about 190
# wake-ups of the server a second of waiting, against about 1000 with a
# time-out of 10 ms, so at most 500 pass.
read -r wakes_per_s quiet < <(awk -v w="$wall" -v fw="$fast_wall" -v k="$wakes" -v fk="$fast_wakes" \
    'BEGIN { r = (k - fk) / (w - fw); printf "%.0f %d\n", r, (r <= 500) }')
if [ "$quiet" -eq 1 ]; then
    pass "the late replies' waiting woke the server $wakes_per_s times a second (at most 500)"
else
    fail "the late replies' waiting woke the server $wakes_per_s times a second (at most 500: reads that end early?)"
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
wire_dir="$work/cp-936"
case_no=0
verdict() {
    local what="$1"
    shift
    local held=0
    "$@" || held=1
    case_no=$((case_no + 1))
    if [ -n "$wire_dir" ]; then
        mkdir -p "$wire_dir"
        { echo "exit $rc"; cat "$work/out.raw"; echo; tr -d '\r' <"$work/err"; echo; received_lines; } \
            >"$wire_dir/$(printf '%02d' "$case_no") $(tr '/' '_' <<<"$what")"
    fi
    if [ "$held" -eq 0 ]; then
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

# The main cases, run once a code page; `verdict` keeps what each did (its
# output and every line the device received) in $wire_dir, to be compared
# with the 936 run's.
main_cases() {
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

    # A parameter file and a log with Chinese names, in a folder whose path
    # (as Windows sees it, on drive Z:) is over 260 characters long.
    local long_dir="$work/long" i
    for i in 1 2 3 4 5 6; do long_dir="$long_dir/参数文件夹$i-$(printf 'x%.0s' $(seq 40))"; done
    mkdir -p "$long_dir"
    printf '{"timeout": "5"}\n' >"$long_dir/参数.json"
    rm -f "$long_dir/记录.jsonl"
    win_long="Z:$(tr / '\\' <<<"$long_dir")"
    start_devsim
    run_cli write --json -p COM7 --from "$win_long\\参数.json" --log "$win_long\\记录.jsonl"
    from_long() {
        [ "${#win_long}" -gt 260 ] && [ "$rc" -eq 0 ] && json_result '.parameters.timeout == "5"' &&
            [ "$(received_lines 6 | sed -n 4p)" = '+++@@@AAA=9600,none,9600,none,9600,none,9600,none,5,100\r\n' ] &&
            [ "$(wc -l <"$long_dir/记录.jsonl")" -eq 1 ] &&
            jq -e '.port == "COM7" and .exit == 0 and .requested.timeout == "5"' "$long_dir/记录.jsonl" >/dev/null
    }
    verdict "write --from 参数.json --log 记录.jsonl, in a folder of more than 260 characters" from_long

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
}
main_cases
wire_dir=""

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

# The system's code page is no part of what the device gets or the program
# prints: on an English Windows (1252) and with the UTF-8 option of a Chinese
# one (65001) the main cases end alike, and their output and every byte at the
# device equal the 936 run's. A port with a Chinese name (as a Chinese
# driver's) is listed with that name in each.
printf '%s\n' 'addport 13 通信端口 (COM13)' quit | wine "$win/tests/win32/quorvex-window-driver.exe" >/dev/null 2>&1 || true
run_cli ports --json
jq -e 'any(.[]; .port == "COM13" and .description == "通信端口 (COM13)")' "$work/out" >/dev/null ||
    fail "ports --json: COM13 registered as 通信端口 (COM13): $(cat "$work/out")"
cp "$work/out" "$work/ports-936.json"
code_page() { wine "$win/tests/windows/quorvex-console-probe.exe" acp 2>/dev/null | tr -d '\r'; }
for locale in en_US.UTF-8:en_US.UTF-8:1252 zh_CN.UTF-8:hi_IN.UTF-8:65001; do
    IFS=: read -r lang ctype cp <<<"$locale"
    export LANG="$lang" LC_CTYPE="$ctype"
    if [ "$(code_page)" != "$cp" ]; then
        fail "LANG=$lang LC_CTYPE=$ctype gives code page $(code_page), not $cp"
        continue
    fi
    wire_dir="$work/cp-$cp" case_no=0
    main_cases
    wire_dir=""
    if diff -r "$work/cp-936" "$work/cp-$cp" >"$work/cp.diff"; then
        pass "code page $cp: the main cases' output and every byte at the device as with 936 ($(ls "$work/cp-$cp" | wc -l) cases)"
    else
        fail "code page $cp: the main cases differ from the 936 run (< 936, > $cp):"
        head -40 "$work/cp.diff" >&2
    fi
    run_cli ports --json
    cmp -s "$work/out" "$work/ports-936.json" && pass "code page $cp: ports --json as with 936" ||
        fail "code page $cp: ports --json differs from the 936 run: $(cat "$work/out")"
done
export LANG=zh_CN.UTF-8
unset LC_CTYPE

# A crash never passes for success: after the start-up both Windows programs
# make, a fault (in the main thread, in another, in a thread's clean-up), an
# uncaught C++ exception and an abort each end with exit 70 and a line on stderr.
for how in fault thread-fault thread-exit-fault throw abort; do
    rc=0
    wine "$win/tests/windows/quorvex-crash-probe.exe" "$how" >"$work/out" 2>"$work/err" || rc=$?
    if [ "$rc" -eq 70 ] && grep -q '^quorvex-crash-probe: crashed (.*), exit 70' "$work/err"; then
        pass "a crash by $how: exit 70, $(tr -d '\r' <"$work/err")"
    else
        fail "a crash by $how: exit $rc (70 expected), stderr: $(cat "$work/err")"
    fi
done

# The console: quorvex-cli.exe on a pseudo-terminal (Wine gives a program a
# console only then), run by a program that sets the console's output code
# page to 437 first and reads the code pages and modes before and after. The
# texts reach the terminal right (Wine turns the console's UTF-16 into the
# terminal's UTF-8), the wait line included, and the console is left as found.
# Wine delivers no Ctrl+C to a console program: the program changes nothing
# in the console at all, so that way out has nothing to restore either.
unconsole() {
    # The terminal's bytes as text: Wine's console draws spaces as cursor moves.
    perl -CS -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g; s/\r//g'
}
in_console() {
    rc=0
    timeout 60 script -qec "$(printf '%q ' wine "$win/tests/windows/quorvex-console-probe.exe" 437 "$cli" "$@")" /dev/null \
        </dev/null >"$work/console.raw" 2>&1 || rc=$?
    unconsole <"$work/console.raw" >"$work/console"
}
console_kept() {
    local before after
    before="$(sed -n 's/^console before: //p' "$work/console")"
    after="$(sed -n 's/^console after: \(.*\) exit [0-9]*$/\1/p' "$work/console")"
    [ -n "$before" ] && [ "${before%% *}" = "out=437" ] && [ "$before" = "$after" ]
}
in_console write -p COM7 --from 'Z:\不存在的文件夹\参数.json'
console_error() { console_kept && grep -q 'exit 2$' "$work/console" &&
    grep -qF 'quorvex-cli: Z:\不存在的文件夹\参数.json: No such file or directory' "$work/console"; }
verdict_console() {
    if "$2"; then pass "$1: $(grep '^console after' "$work/console")"; else
        fail "$1: the terminal showed:"; cat "$work/console" >&2; fi
}
verdict_console "on a console, a Chinese file name in a message; code pages and modes as found" console_error
start_devsim --fault slow:300
in_console read -p COM7 --wait 3
console_read() { console_kept && grep -q 'exit 0$' "$work/console" && grep -q 'waiting for settings mode on COM7' "$work/console" &&
    grep -q '^  interval     100' "$work/console"; }
verdict_console "on a console, read --wait: the wait line and the table; code pages and modes as found" console_read
stop_devsim

# The port closed at random moments (its device end gone: a pulled adapter),
# 50 times, during a read and a write that wait for settings mode; half of the
# times another terminal, silent, takes the port's place at once (as the
# kernel hands a freed terminal to the next program). Each run ends with its
# own result, never with a crash: exit 0, 3, 4 or 8 (a reply cut), and no
# "crashed". Ten at a time, each on a port of its own.
close_runs=0 close_bad=0
declare -A close_codes=()
close_one() {
    # $1 port number, $2 kill after this many ms, $3 1: a silent terminal follows, then the command.
    local n="$1" after_ms="$2" replace="$3" rt="$work/close-$1"
    shift 3
    rm -rf "$rt"
    mkdir -p "$rt"
    offer_devsim "$rt/a" "$n" /dev/null --demo --quiet || true
    local device=$offered_pid silent=""
    wine "$cli" "$@" -p "COM$n" --wait 2 >"$rt/out" 2>"$rt/err" &
    local program=$!
    sleep "$(awk -v ms="$after_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
    kill "$device" 2>/dev/null || true
    wait "$device" 2>/dev/null || true
    if [ "$replace" -eq 1 ]; then
        offer_devsim "$rt/b" "$n" /dev/null --fault silent --quiet || true
        silent=$offered_pid
    fi
    local code=0
    wait "$program" || code=$?
    [ -z "$silent" ] || { kill "$silent" 2>/dev/null || true; wait "$silent" 2>/dev/null || true; }
    echo "$code" >"$rt/code"
}
for round in 1 2 3 4 5; do
    pids=()
    for slot in 0 1 2 3 4 5 6 7 8 9; do
        command=(read) && [ $((slot % 2)) -eq 1 ] && command=(write --set timeout=5)
        close_one $((20 + slot)) $((RANDOM % 1800)) $(((RANDOM + slot) % 2)) "${command[@]}" &
        pids+=($!)
    done
    wait "${pids[@]}"
    for slot in 0 1 2 3 4 5 6 7 8 9; do
        rt="$work/close-$((20 + slot))"
        code="$(cat "$rt/code" 2>/dev/null || echo none)"
        close_runs=$((close_runs + 1))
        close_codes[$code]=$((${close_codes[$code]:-0} + 1))
        case "$code" in
        0 | 3 | 4 | 8) grep -qE 'crashed|Unhandled|page fault' "$rt/err" || continue ;;
        esac
        close_bad=$((close_bad + 1))
        echo "check-windows-wine: a run ended with exit $code: $(tr -d '\r' <"$rt/err" | tail -3)" >&2
    done
done
codes_seen="$(for c in "${!close_codes[@]}"; do printf 'exit %s: %s, ' "$c" "${close_codes[$c]}"; done)"
if [ "$close_runs" -eq 50 ] && [ "$close_bad" -eq 0 ]; then
    pass "the port closed at random moments of 50 reads and writes: no crash (${codes_seen%, })"
else
    fail "the port closed at random moments: $close_bad of $close_runs runs crashed or ended oddly (${codes_seen%, })"
fi

[ "$failures" -eq 0 ] || { echo "check-windows-wine: $failures check(s) failed" >&2; exit 1; }
echo "check-windows-wine: ok"
