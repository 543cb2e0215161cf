#!/usr/bin/env bash
# The Windows installer under Wine, silent (/S), in a Wine prefix of its own:
#  - for the current user (/CURRENTUSER, also the default): the files under
#    %LOCALAPPDATA%\Programs\Quorvex, the Chinese Start-menu entries in the
#    user's Start menu, the uninstall entry under HKCU with its size; nothing
#    written under HKLM\Software, Program Files, ProgramData or the Windows
#    folder; the installer asks Windows for no elevation (asInvoker);
#  - the installed window (shown) and quorvex-cli.exe (waiting) start from there; while either
#    runs, installing over it and uninstalling it are refused (exit code 2)
#    and no file is changed;
#  - for all users (/ALLUSERS): Program Files, the common Start menu, HKLM;
#    the two installs side by side, each uninstalled on its own, leaving the
#    other whole; each uninstaller takes away all it put there;
#  - README.txt is UTF-8 with a byte-order mark and CR LF, Chinese then English,
#    in the zip and in both installs; the SHA-256 sums beside the downloads hold;
#  - with a build of the installer that takes itself for a user without
#    administrator rights: the install for all users ends with 740 (elevation
#    required) and writes nothing, the current user's install and uninstall
#    work, the uninstaller of the install for all users ends with 740.
# What Wine cannot show (a real account without administrator rights, UAC's
# prompt, SmartScreen): docs/windows.md.
#   scripts/test-windows-install.sh [WINDOWS_BUILD]   (default build-windows-package/)
# Builds and packs with scripts/build-windows.sh first (incremental). About 25 s
# with the build up to date, 8 s of it the prefix.
set -euo pipefail
cd "$(dirname "$0")/.."

win="$(realpath -m "${1:-build-windows-package}")"
scripts/build-windows.sh --build "$win" >/dev/null

. scripts/ensure-deps.sh
quorvex_build_packages=()
ensure_deps wine xvfb xauth xdotool locales unzip nsis
ensure_locales zh_CN.UTF-8

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win/CMakeCache.txt")"
setup="$PWD/dist/quorvex-$version-windows-x64-setup.exe"
zip="$PWD/dist/quorvex-$version-windows-x64.zip"
sums="$PWD/dist/quorvex-$version-windows-x64-sha256.txt"

work="$(mktemp -d)"
running=()
cleanup() {
    local pid
    [ -d "$work/prefix" ] && WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
    # The screen last, after the programs that use it.
    for ((i = ${#running[@]} - 1; i >= 0; i--)); do kill "${running[i]}" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=zh_CN.UTF-8
unset LC_ALL

failures=0
fail() { echo "test-windows-install: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "test-windows-install: ok: $*"; }
check() { # check WHAT COMMAND...
    local what="$1"
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

# The installed window needs a screen.
if [ -z "${DISPLAY:-}" ]; then
    # A free display number, which the server itself picks and writes.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    running+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n 1 "$work/display")"
fi

drive="$WINEPREFIX/drive_c"
user_dir_win='C:\users\'"$(id -un)"'\AppData\Local\Programs\Quorvex'
user_dir="$drive/users/$(id -un)/AppData/Local/Programs/Quorvex"
user_menu="$drive/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quorvex"
machine_dir_win='C:\Program Files\Quorvex'
machine_dir="$drive/Program Files/Quorvex"
machine_menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Quorvex"
key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvex'
files=(quorvex.exe quorvex-cli.exe uninstall.exe LICENSE.txt README.txt)
entries=("Quorvex 参数设置工具.lnk" "Quorvex 使用说明.lnk" "卸载 Quorvex.lnk")

wineboot -i >/dev/null 2>&1

# What the machine holds outside the user's profile: the registry's HKLM\Software
# and every file outside C:\users.
machine_state() { # machine_state OUT
    wine reg export 'HKLM\Software' "$(winepath -w "$1.utf16")" >/dev/null 2>&1
    # Less the network cards, which Wine itself enters there when a program first asks for them.
    iconv -f UTF-16 -t UTF-8 "$1.utf16" | tr -d '\r' |
        awk '/^\[/ { skip = index($0, "\\NetworkCards") > 0 } !skip' >"$1.reg"
    (cd "$drive" && find . -path ./users -prune -o -print | LC_ALL=C sort) >"$1.files"
}
reg_value() { # reg_value ROOT NAME: the value's data, or nothing
    wine reg query "$1\\$key" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
has_key() { wine reg query "$1\\$key" >/dev/null 2>&1; }
installed() { # installed DIR MENU
    local f
    for f in "${files[@]}"; do [ -f "$1/$f" ] || { echo "missing $1/$f" >&2; return 1; }; done
    for f in "${entries[@]}"; do [ -f "$2/$f" ] || { echo "missing $2/$f" >&2; return 1; }; done
}
# The uninstall entry: its version, place, uninstaller and size (in KiB, of the installed files).
entry_right() { # entry_right ROOT DIR DIR_WIN
    local size expected
    size=$(($(reg_value "$1" EstimatedSize)))
    expected=$(($(cat "$2"/* | wc -c) / 1024))
    [ "$(reg_value "$1" DisplayVersion)" = "$version" ] &&
        [ "$(reg_value "$1" InstallLocation)" = "$3" ] &&
        [ "$(reg_value "$1" UninstallString)" = "\"$3\\uninstall.exe\"" ] &&
        [ "$size" -ge $((expected - 1)) ] && [ "$size" -le $((expected + 1)) ] ||
        { wine reg query "$1\\$key" >&2; echo "expected about $expected KiB" >&2; return 1; }
}
readme_right() { # readme_right FILE
    [ "$(head -c 3 "$1" | od -An -tx1 | tr -d ' ')" = efbbbf ] &&
        [ "$(grep -vc $'\r$' "$1" || true)" -eq 0 ] &&
        grep -q '端口 (COM 和 LPT)' "$1" && grep -q 'Ports (COM & LPT)' "$1" && grep -q 'SHA-256' "$1"
}
# Every line of the window's messages as the code holds them (less the hint that
# only Linux shows) stands in the technician's guide, byte for byte.
messages_named() { # messages_named README
    local line count=0
    while IFS= read -r line; do
        grep -qF -- "$line" "$1" || { echo "README.txt lacks \"$line\"" >&2; return 1; }
        count=$((count + 1))
    done < <(grep -v '^#' src/protocol/messages.h | grep -o '"[^"]*"' | tr -d '"' | sed 's/\\r\\n/\n/g' |
        sed 's/^ *//; s/ *$//' | grep -v Linux | grep -v '^$')
    [ "$count" -ge 4 ]
}
# Waits for a condition for up to 30 s (the uninstaller runs a copy of itself and returns at once).
await() {
    local i
    for i in $(seq 300); do "$@" && return 0; sleep 0.1; done
    return 1
}
gone() { [ ! -e "$1" ]; }
uninstalled() { [ ! -e "$2" ] && ! has_key "$1"; } # uninstalled ROOT MENU
# Starts an installed program and waits until it runs (up to 30 s): READY says so.
start_program() { # start_program READY WINDOWS_PATH ARGS...
    local ready="$1" i
    shift
    wine "$@" >/dev/null 2>"$work/program.err" &
    running+=($!)
    started=$!
    for i in $(seq 300); do
        kill -0 "$started" 2>/dev/null || return 1
        "$ready" && return 0
        sleep 0.1
    done
    return 1
}
window_shown() { xdotool search --name '^Quorvex-V1\.00$' >/dev/null 2>&1; }
cli_waiting() { grep -q 'COM9' "$work/program.err"; }
stop_program() {
    kill "$started" 2>/dev/null || true
    wait "$started" 2>/dev/null || true
    sleep 0.5
}
# Runs the uninstaller of DIR_WIN in place (_?=), so that its exit code is the
# uninstall's. _?= must stand unquoted at the end of the command line, which
# wine's own quoting of an argument with a space would break: cmd runs the line.
uninstall_in_place() { # uninstall_in_place DIR_WIN
    printf '@"%s\\uninstall.exe" /S _?=%s\r\n@exit /b %%ERRORLEVEL%%\r\n' "$1" "$1" >"$work/uninstall.bat"
    wine cmd /c "$(winepath -w "$work/uninstall.bat")"
}
# Installing over a running program and uninstalling it are refused, and change nothing.
refused_while_running() { # refused_while_running DIR DIR_WIN MODE
    local before rc=0
    touch -d '2020-01-01 00:00' "$1"/*
    before=$(cd "$1" && ls -l --time-style=+%s)
    wine "$setup" /S "$3" || rc=$?
    [ "$rc" -eq 2 ] || { echo "the installer ended with $rc" >&2; return 1; }
    rc=0
    uninstall_in_place "$2" || rc=$?
    [ "$rc" -eq 2 ] || { echo "the uninstaller ended with $rc" >&2; return 1; }
    [ "$(cd "$1" && ls -l --time-style=+%s)" = "$before" ] || { echo "files changed" >&2; return 1; }
}

# The downloads and their sums.
check "the SHA-256 sums of the zip and the installer hold" \
    bash -c "cd dist && grep -c . '$sums' | grep -qx 2 && sha256sum --quiet -c '$sums'"
unzip -q -d "$work/zip" "$zip"
check "README.txt in the zip: UTF-8 with a byte-order mark, CR LF, Chinese and English" \
    readme_right "$work/zip/Quorvex-$version/README.txt"
check "README.txt names each of the window's messages as the code holds them" \
    messages_named "$work/zip/Quorvex-$version/README.txt"
check "the installer asks for no elevation (asInvoker)" \
    grep -q 'level="asInvoker"' <(strings "$setup")

# For the current user: no switch is the same as /CURRENTUSER.
machine_state "$work/before"
check "installed for the current user (no switch) with exit code 0" wine "$setup" /S
check "the files and the Chinese Start-menu entries under the user's profile" installed "$user_dir" "$user_menu"
check "the uninstall entry under HKCU with version, place, uninstaller and size" \
    entry_right HKCU "$user_dir" "$user_dir_win"
check "README.txt installed as in the zip" cmp -s "$user_dir/README.txt" "$work/zip/Quorvex-$version/README.txt"
machine_state "$work/after"
check "nothing written under HKLM\\Software" diff "$work/before.reg" "$work/after.reg"
check "no file written outside the user's profile" diff "$work/before.files" "$work/after.files"

if start_program window_shown "$user_dir_win\\quorvex.exe"; then
    pass "the installed window starts"
    check "while the window runs, installing over it and uninstalling it are refused" \
        refused_while_running "$user_dir" "$user_dir_win" /CURRENTUSER
else
    fail "the installed window starts"
fi
stop_program
# quorvex-cli waits for a device on an absent port for the time given.
if start_program cli_waiting "$user_dir_win\\quorvex-cli.exe" read --port COM9 --wait 30; then
    pass "the installed quorvex-cli.exe starts"
    check "while quorvex-cli.exe runs, installing over it and uninstalling it are refused" \
        refused_while_running "$user_dir" "$user_dir_win" /CURRENTUSER
else
    fail "the installed quorvex-cli.exe starts"
fi
stop_program
check "with nothing running, installing again over it succeeds" wine "$setup" /S /CURRENTUSER
check "... and replaces the files" eval '[ "$(stat -c %Y "$user_dir/quorvex.exe")" -gt 1600000000 ]'

# For all users, beside it.
check "installed for all users (/ALLUSERS) with exit code 0" wine "$setup" /S /ALLUSERS
# The probe sees what an install for all users writes.
machine_state "$work/machine"
check "the install for all users shows under HKLM\\Software and outside the profile" \
    eval '! diff -q "$work/before.reg" "$work/machine.reg" >/dev/null && ! diff -q "$work/before.files" "$work/machine.files" >/dev/null'
check "the files in Program Files and the entries in the common Start menu" installed "$machine_dir" "$machine_menu"
check "the uninstall entry under HKLM with version, place, uninstaller and size" \
    entry_right HKLM "$machine_dir" "$machine_dir_win"
check "the current user's install is still whole" entry_right HKCU "$user_dir" "$user_dir_win"
check "README.txt in Program Files: UTF-8 with a byte-order mark, CR LF, Chinese and English" \
    readme_right "$machine_dir/README.txt"

# Each uninstaller removes its own install and leaves the other.
wine "$user_dir_win\\uninstall.exe" /S
check "the current user's uninstaller removes its folder" await gone "$user_dir"
check "... its Start-menu entries and its uninstall entry" uninstalled HKCU "$user_menu"
check "... and leaves the install for all users whole" \
    eval 'installed "$machine_dir" "$machine_menu" && entry_right HKLM "$machine_dir" "$machine_dir_win"'
wine "$machine_dir_win\\uninstall.exe" /S
check "the all-users uninstaller removes its folder" await gone "$machine_dir"
check "... its Start-menu entries and its uninstall entry" uninstalled HKLM "$machine_menu"
machine_state "$work/end"
check "after both uninstalls, HKLM\\Software is as before" diff "$work/before.reg" "$work/end.reg"
check "... and so are the files outside the user's profile" diff "$work/before.files" "$work/end.files"

# As a user without administrator rights, as far as Wine goes: a build of the
# installer that takes itself for one (Wine gives every program those rights).
makensis -V1 -DIMITATE_STANDARD_USER -DVERSION="$version" -DSTAGE="$work/zip/Quorvex-$version" \
    -DOUTFILE="$work/setup-standard-user.exe" -DICON="$win/src/resources/quorvex/quorvex.ico" \
    packaging/windows/quorvex.nsi
rc=0
wine "$work/setup-standard-user.exe" /S /ALLUSERS || rc=$?
# Wine hands Linux the low byte of a Windows exit code.
check "without administrator rights, a silent install for all users ends with 740 (elevation required)" [ "$rc" -eq $((740 % 256)) ]
machine_state "$work/refused"
check "... and writes nothing anywhere" \
    eval 'diff "$work/before.reg" "$work/refused.reg" && diff "$work/before.files" "$work/refused.files" && gone "$user_dir" && ! has_key HKCU'
check "without administrator rights, installed for the current user" wine "$work/setup-standard-user.exe" /S
check "... whole, with its entry" eval 'installed "$user_dir" "$user_menu" && entry_right HKCU "$user_dir" "$user_dir_win"'
# That user's uninstaller, run on an install for all users, needs the rights it lacks.
wine "$setup" /S /ALLUSERS
cp "$user_dir/uninstall.exe" "$machine_dir/uninstall.exe"
rc=0
uninstall_in_place "$machine_dir_win" || rc=$?
check "without administrator rights, the silent uninstall for all users ends with 740" [ "$rc" -eq $((740 % 256)) ]
check "... and removes nothing" eval 'installed "$machine_dir" "$machine_menu" && has_key HKLM'
wine "$user_dir_win\\uninstall.exe" /S
check "without administrator rights, the current user's uninstaller removes its install" \
    eval 'await gone "$user_dir" && uninstalled HKCU "$user_menu"'

if [ "$failures" -ne 0 ]; then
    echo "test-windows-install: $failures check(s) failed" >&2
    exit 1
fi
echo "test-windows-install: all checks passed"
