#!/usr/bin/env bash
# Builds the Debian package with Debian's hardening flags, unpacks it into a
# scratch root and checks what a desktop and a fresh Debian 12 machine would
# find there: the programs (answering --help and --version without a display)
# and their manual pages, the menu entry, its icon and the metainfo in their
# places and valid, the copyright file and changelog, a dependency list that
# names every library the programs link and resolves (quorvex-cli: no Qt), and
# lintian's verdict (no error or warning, nothing overridden).
#   scripts/check-package.sh [BUILD_FOLDER]    (default build-package/)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-deps.sh
ensure_deps desktop-file-utils appstream binutils dpkg-dev lintian

build="${1:-build-package}"
id=org.quorvex.Quorvex
failures=0
fail() { echo "check-package: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "check-package: ok: $*"; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUORVEX_DEBIAN_BUILDFLAGS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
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
for p in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins libxcb1 qt6-translations-l10n fonts-wqy-microhei; do
    depends_on "$p" && pass "depends on $p" || fail "does not depend on $p"
done
# No program opens its port through Qt any more.
depends_on libqt6serialport6 && fail "depends on libqt6serialport6" || pass "no dependency on libqt6serialport6"

# The files, where a desktop looks for them.
for f in usr/bin/quorvex usr/bin/quorvex-devsim usr/bin/quorvex-cli; do
    [ -x "$root/$f" ] && pass "/$f" || fail "/$f missing or not executable"
done

# Every program has its manual page and answers --help and --version on
# standard output, with no display to open.
for program in "$root"/usr/bin/*; do
    name="$(basename "$program")"
    page="usr/share/man/man1/$name.1.gz"
    [ -f "$root/$page" ] && pass "/$page" || fail "/$page missing"
    for option in --help --version; do
        set +e
        out="$(timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$option" </dev/null 2>"$root/stderr.log")"
        rc=$?
        set -e
        if [ $rc -ne 0 ]; then
            cat "$root/stderr.log" >&2
            fail "$name $option ended with $rc"
        elif [ "$option" = --version ] && ! grep -qF "$version" <<<"$out"; then
            fail "$name --version printed \"$out\", not the version $version"
        elif [ -z "$out" ]; then
            fail "$name $option printed nothing on standard output"
        else
            pass "$name $option, without a display"
        fi
    done
done

# The licence: a machine-readable copyright file whose MIT (Expat) text is the
# one of LICENSE, and the changelog, whose latest entry is this version.
doc="$root/usr/share/doc/quorvex"
if [ -f "$doc/copyright" ]; then
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" \
        && pass "copyright file is machine-readable" || fail "copyright file has no Format line"
    # The stand-alone "License: Expat" paragraph, its text lines unindented.
    awk -v RS= '/^License: Expat\n/' "$doc/copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' >"$root/licence.txt"
    if [ -s "$root/licence.txt" ] && sed -n '/^Permission is hereby granted/,$p' LICENSE | diff -u - "$root/licence.txt" >&2; then
        pass "copyright file carries the licence text of LICENSE"
    else
        fail "copyright file's Expat text differs from LICENSE"
    fi
else
    fail "/usr/share/doc/quorvex/copyright missing"
fi
if [ -f "$doc/changelog.gz" ]; then
    gzip -dc "$doc/changelog.gz" >"$root/changelog"
    changelog_version="$(dpkg-parsechangelog -l "$root/changelog" -S Version)"
    [ "$changelog_version" = "$version" ] && pass "changelog's latest entry is $version" \
        || fail "changelog's latest entry is $changelog_version, not $version"
else
    fail "/usr/share/doc/quorvex/changelog.gz missing"
fi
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
    grep -q '<project_license>MIT</project_license>' "$metainfo" && pass "metainfo: project licence MIT" \
        || fail "metainfo names no MIT project licence"
    grep -q '<content_rating type="oars-' "$metainfo" && pass "metainfo has a content rating" \
        || fail "metainfo has no content rating"
    # The screenshot is the README's picture, published under the same path.
    shot="$(sed -n 's|.*<image[^>]*>https://[^/]*/\(.*\)</image>.*|\1|p' "$metainfo" | head -n 1)"
    [ -n "$shot" ] && [ -f "$shot" ] && grep -q "($shot)" README.md && pass "metainfo screenshot is $shot" \
        || fail "metainfo screenshot \"$shot\" is not the README's picture"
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

# quorvex-cli runs on the core alone: no Qt library at all; nothing links Qt SerialPort.
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
cli_qt="$(needed "$root/usr/bin/quorvex-cli" | grep '^libQt' | tr '\n' ' ')" || true
[ -z "$cli_qt" ] && pass "quorvex-cli links no Qt library" || fail "quorvex-cli links $cli_qt"
for program in "$root"/usr/bin/*; do
    needed "$program" | grep -q '^libQt6SerialPort' && fail "$(basename "$program") links Qt SerialPort" \
        || pass "$(basename "$program") links no Qt SerialPort"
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

# Debian's own verdict on the package.
if lintian --pedantic --display-info --show-overrides --fail-on error,warning "$deb"; then
    pass "lintian --pedantic: no error, no warning"
else
    fail "lintian reports errors or warnings"
fi

if [ $failures -ne 0 ]; then
    echo "check-package: $failures check(s) failed" >&2
    exit 1
fi
echo "check-package: all checks passed"
