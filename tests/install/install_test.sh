#!/usr/bin/env bash
# Installs the build into a fresh prefix, moves the prefix elsewhere (the
# installation must not depend on where it was made), then builds the
# consumer against it with pkg-config and with the CMake package and runs
# both, and runs the installed quillon-replay.
# Usage: install_test.sh BUILD_DIR WORK_DIR CXX PKG_CONFIG CMAKE
set -euo pipefail
build=$1 work=$2 cxx=$3 pkg_config=$4 cmake=$5
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work"
"$cmake" --install "$build" --prefix "$work/made" >/dev/null
mv "$work/made" "$work/prefix"
prefix=$work/prefix

fail() { echo "install_test: $*" >&2; exit 1; }

libdir=$(cd "$prefix" && ls -d lib*/ | head -n 1)
libdir=$prefix/${libdir%/}
[ -f "$prefix/include/quillon.h" ] || fail "no include/quillon.h"
[ -f "$prefix/include/quillon-host-platform/quillon_host/touch_driver.h" ] ||
  fail "no host-platform headers"
[ -L "$libdir/libquillon.so" ] || fail "libquillon.so is not a link"
soname=$(readelf -d "$libdir/libquillon.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libquillon.so.2 ] || fail "soname is '$soname', not libquillon.so.2"
[ -f "$libdir/libquillon.so.2" ] || fail "no libquillon.so.2"
if grep -rqs -- "$work/made" "$prefix"; then
  fail "an installed file names the folder it was installed into"
fi

# pkg-config.
export PKG_CONFIG_PATH=$libdir/pkgconfig PKG_CONFIG_LIBDIR=$libdir/pkgconfig
flags=$("$pkg_config" --cflags --libs quillon quillon-host-platform)
# shellcheck disable=SC2086
"$cxx" -std=c++17 -o "$work/consumer-pc" "$here/consumer/consumer.cpp" $flags \
  "-Wl,-rpath,$libdir"
"$work/consumer-pc"

# CMake package.
"$cmake" -S "$here/consumer" -B "$work/consumer-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
"$cmake" --build "$work/consumer-build" >/dev/null
"$work/consumer-build/consumer"

# The tools find their libraries from where they stand.
for tool in quillon-replay quillon-tune; do
  if [ -x "$prefix/bin/$tool" ]; then
    [ "$("$prefix/bin/$tool" --version)" = "$tool Quillon-zephyr-v2" ] ||
      fail "the installed $tool does not run"
  fi
done
# The manual pages render, and the documents they and --help name are there.
if [ -x "$prefix/bin/quillon-replay" ]; then
  for tool in quillon-replay quillon-tune; do
    page=$prefix/share/man/man1/$tool.1
    [ -f "$page" ] || fail "no share/man/man1/$tool.1"
    text=$(MANWIDTH=100 man -l "$page" 2>&1) || fail "man -l $tool.1: $text"
    grep -q -- '--version' <<<"$text" || fail "the page of $tool lacks its options"
  done
  for doc in tools/replay/README.md tools/tune/README.md docs/workbench.md docs/integration.md; do
    [ -f "$prefix/share/doc/quillon/$doc" ] || fail "no share/doc/quillon/$doc"
  done
fi
echo "install_test: installed, moved, and used through pkg-config and CMake"
