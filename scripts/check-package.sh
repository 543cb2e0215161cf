#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and checks what a
# desktop and a fresh Debian 12 machine would find there: the programs, the
# menu entry, its icon and the metainfo in their places and valid, and a
# dependency list that names every library the programs link and resolves.
#   scripts/check-package.sh [BUILD_FOLDER]    (default build-package/)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-deps.sh
ensure_deps desktop-file-utils appstream binutils

build="${1:-build-package}"
id=org.quorvex.Quorvex
failures=0
fail() { echo "check-package: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "check-package: ok: $*"; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target quorvex quorvex-devsim quorvex-cli
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$PWD/package" >/dev/null)
debs=("$build"/package/quorvex_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "check-package: no single quorvex_*.deb was made" >&2; exit 1; }
deb="${debs[0]}"
echo "check-package: $deb"

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

# The control fields.
version="$(sed -n 's/^project(quorvex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ "$(dpkg-deb -f "$deb" Package)" = quorvex ] && pass "package name" || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] && pass "version $version" || fail "version is not $version"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "check-package: Depends: $depends"
depends_on() { tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/ //g' | grep -qx "$1"; }
for p in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 qt6-qpa-plugins fonts-wqy-microhei; do
    depends_on "$p" && pass "depends on $p" || fail "does not depend on $p"
done

# The files, where a desktop looks for them.
for f in usr/bin/quorvex usr/bin/quorvex-devsim usr/bin/quorvex-cli; do
    [ -x "$root/$f" ] && pass "/$f" || fail "/$f missing or not executable"
done
desktop="$root/usr/share/applications/$id.desktop"
icon="$root/usr/share/icons/hicolor/scalable/apps/$id.svg"
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
for f in "$desktop" "$icon" "$metainfo"; do
    [ -f "$f" ] && pass "${f#"$root"}" || fail "${f#"$root"} missing"
done

# The menu entry: valid, starting a program of the package, with an icon of the package.
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" && pass "desktop entry validates" || fail "desktop entry does not validate"
    entry() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }
    exec_program="$(entry Exec | cut -d' ' -f1)"
    [ -x "$root/usr/bin/$exec_program" ] && pass "Exec=$exec_program is in the package" \
        || fail "Exec=$exec_program is not a program of the package"
    [ "$(entry Icon)" = "$id" ] && pass "Icon=$id" || fail "Icon is not $id"
fi
if [ -f "$icon" ]; then
    grep -q '<svg[^>]*viewBox=' "$icon" && grep -q '</svg>' "$icon" && pass "icon is a scalable SVG" \
        || fail "icon is not an SVG with a viewBox"
fi

# The metainfo: valid, launching the entry, with this version among its releases.
if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net "$metainfo" && pass "metainfo validates" || fail "metainfo does not validate"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
        && pass "metainfo launches $id.desktop" || fail "metainfo does not launch $id.desktop"
    grep -q "<release version=\"$version\"" "$metainfo" && pass "metainfo lists release $version" \
        || fail "metainfo lists no release $version"
fi

# Every library the programs link comes from a package the package depends on.
libraries="$(ldconfig -p)"
for program in "$root"/usr/bin/*; do
    for soname in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        path="$(awk -v s="$soname" '$1 == s { print $NF; exit }' <<<"$libraries")"
        # Merged /usr: the package database may know the library by either path.
        owner=""
        for candidate in "$path" "$(readlink -f "$path")"; do
            [ -n "$candidate" ] && [ -z "$owner" ] || continue
            owner="$(dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1)" || owner=""
        done
        if [ -z "$owner" ]; then
            fail "$(basename "$program") links $soname, which no installed package provides"
        elif depends_on "$owner"; then
            pass "$(basename "$program") links $soname from $owner"
        else
            fail "$(basename "$program") links $soname from $owner, which is not in Depends"
        fi
    done
done

# The dependencies resolve in this machine's package lists (apt install ./quorvex_*.deb).
if command -v apt-get >/dev/null 2>&1; then
    if apt-get install --simulate -qq "$(readlink -f "$deb")" >"$root/apt.log" 2>&1; then
        pass "apt-get install --simulate resolves the dependencies"
    else
        cat "$root/apt.log" >&2
        fail "apt-get cannot resolve the dependencies"
    fi
fi

# The unpacked tool starts and keeps running until stopped.
runtime="$root/runtime"
mkdir -m 700 "$runtime"
set +e
XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen timeout 3 "$root/usr/bin/quorvex" >"$root/run.log" 2>&1
rc=$?
set -e
if [ $rc -eq 124 ]; then
    pass "the unpacked tool starts"
else
    cat "$root/run.log" >&2
    fail "the unpacked tool ended with $rc before it was stopped"
fi

# The command-line program: its manual page, and it runs without a display.
[ -f "$root/usr/share/man/man1/quorvex-cli.1.gz" ] && pass "/usr/share/man/man1/quorvex-cli.1.gz" \
    || fail "/usr/share/man/man1/quorvex-cli.1.gz missing"
if env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" "$root/usr/bin/quorvex-cli" --version >"$root/cli.log" 2>&1; then
    pass "the unpacked quorvex-cli runs without a display: $(cat "$root/cli.log")"
else
    cat "$root/cli.log" >&2
    fail "the unpacked quorvex-cli does not run"
fi

if [ $failures -ne 0 ]; then
    echo "check-package: $failures check(s) failed" >&2
    exit 1
fi
echo "check-package: all checks passed"
