# Installs what this machine lacks (Debian 12). Sourced by run.sh, test.sh and
# the other scripts; each passes the packages that its own purpose needs on
# top of the build's, so a user who only runs the tool gets no test tools.
#   ensure_deps [PACKAGE...]   what building and running need, plus PACKAGE...

# Building and running: the compiler and CMake; Qt 6 for the window and the
# simulator (qt6-base-dev brings Core, Gui, Widgets, Test and the X11 platform
# plugin); libgl-dev, which Qt's CMake files ask for; libxcb1-dev: the window
# reads its frame from the X server; nlohmann-json3-dev: the JSON of quorvex-cli;
# fonts-wqy-microhei: a face for the window's Chinese captions;
# qt6-translations-l10n: Qt's own texts (the message box's button) in Chinese.
# GBK goes through the C library's iconv: nothing to add.
quorvex_build_packages=(g++ cmake make pkg-config qt6-base-dev libgl-dev libxcb1-dev
    nlohmann-json3-dev fonts-wqy-microhei qt6-translations-l10n)

# Testing, on top: the desktop tests' X server, window manager, X tools and
# accessibility bus (tests/app/desktop/run-on-desktop.sh: xvfb, openbox, xprop and
# xwininfo from x11-utils, xdotool, at-spi2-core, python3-pyatspi, the session
# bus of dbus-daemon and dbus-send of dbus-bin); qt6-serialport-dev: the tests'
# stand-in for another program that holds a port.
quorvex_test_packages=(xvfb openbox x11-utils xdotool at-spi2-core python3-pyatspi dbus-daemon dbus-bin
    qt6-serialport-dev)

# Whether sudo lets this user run commands as root: asked once without a prompt,
# then, on a terminal, once with sudo's password prompt. sudo's own errors are
# hidden: "not in the sudoers file" does not say what to do instead.
sudo_allowed() {
    command -v sudo >/dev/null 2>&1 || return 1
    sudo -n true 2>/dev/null && return 0
    [ -t 0 ] && sudo -v 2>/dev/null
}

ensure_deps() {
    local wanted=("${quorvex_build_packages[@]}" "$@")
    local missing=()
    local p
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! sudo_allowed; then
            local why="there is no sudo"
            command -v sudo >/dev/null 2>&1 && why="sudo refuses this user"
            echo "Missing: ${missing[*]}, and $why. As root, run once:" >&2
            echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    # Another apt (a desktop's updater, a parallel job) may hold the lock: wait for it.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "${missing[@]}"
}

# Generates the locales that the Windows checks run Wine under, when glibc lacks
# them: Wine takes the ANSI code page from LC_CTYPE, and only from a locale that
# glibc has. zh_CN.UTF-8 gives 936 (GBK), en_US.UTF-8 gives 1252, and
# hi_IN.UTF-8, which has no ANSI code page, gives 65001 (UTF-8).
#   ensure_locales [LOCALE...]   default: zh_CN.UTF-8 en_US.UTF-8 hi_IN.UTF-8
ensure_locales() {
    local wanted=("$@")
    [ ${#wanted[@]} -eq 0 ] && wanted=(zh_CN.UTF-8 en_US.UTF-8 hi_IN.UTF-8)
    local have missing=() l
    have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z')
    for l in "${wanted[@]}"; do
        # locale -a spells zh_CN.UTF-8 as zh_CN.utf8
        grep -qx "$(echo "${l%%.*}.utf8" | tr 'A-Z' 'a-z')" <<<"$have" || missing+=("$l")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    for l in "${missing[@]}"; do
        grep -q "^$l UTF-8" /etc/locale.gen 2>/dev/null ||
            echo "$l UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    done
    "${sudo[@]}" locale-gen >/dev/null
}
