# Installs what the build needs and this machine lacks (Debian 12). Sourced by
# run.sh and test.sh; extra package names may be passed as arguments.
ensure_deps() {
    # libxcb1-dev: the window reads its frame from the X server; qt6-translations-l10n:
    # Qt's own texts in Chinese.
    # xvfb ... dbus-bin: the desktop tests (tests/desktop/run-on-desktop.sh).
    local wanted=(g++ cmake make pkg-config qt6-base-dev qt6-serialport-dev libgl-dev fonts-wqy-microhei
        libxcb1-dev qt6-translations-l10n
        xvfb openbox x11-utils xdotool at-spi2-core python3-pyatspi dbus-daemon dbus-bin "$@")
    local missing=()
    local p
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "Missing: ${missing[*]}, and there is no sudo. As root, run once:" >&2
            echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
