#!/usr/bin/env bash
# Compile-checks the Windows-only port enumeration adapter with the MinGW-w64
# cross compiler, so a Linux build still notices when it stops compiling.
# The compiler (g++-mingw-w64-x86-64) is installed with apt-get when missing,
# through sudo when not run as root; MINGW_CXX names another one.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cxx="${MINGW_CXX:-x86_64-w64-mingw32-g++}"

if ! command -v "$cxx" >/dev/null 2>&1 && [ -z "${MINGW_CXX:-}" ]; then
  echo "check-windows-adapter: installing g++-mingw-w64-x86-64"
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends g++-mingw-w64-x86-64
fi
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "check-windows-adapter: $cxx not found" >&2
  exit 1
fi

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

for source in src/link/port_enum_win.cpp; do
  echo "check-windows-adapter: $cxx -c $source"
  "$cxx" -std=c++20 -Wall -Wextra -Werror -I"$root/src" \
    -c "$root/$source" -o "$out/$(basename "$source" .cpp).o"
done
echo "check-windows-adapter: ok"
