#!/usr/bin/env bash
# prefix.sh ROOT JOBS PACKAGE=VERSION...: cross-builds the station's Windows dependencies from
# Debian's source packages into ROOT/prefix (Qt in ROOT/prefix/qt6). Called by scripts/windows.sh,
# which chooses ROOT (a cache folder named after the versions and this recipe) and the versions;
# ROOT/toolchain.cmake must exist. Each step logs to ROOT/logs/<step>.log and prints its wall time;
# a failing step prints the end of its log. Sources and build trees are removed at the end: the
# cache keeps only the prefix, the toolchain file and the logs.
set -euo pipefail
ROOT=$1
J=$2
shift 2
PREFIX=$ROOT/prefix
SRC=$ROOT/src
B=$ROOT/build
L=$ROOT/logs
TC=$ROOT/toolchain.cmake
mkdir -p "$SRC" "$B" "$L" "$PREFIX"

step() {
  local name=$1 s rc=0
  shift
  s=$(date +%s)
  "$@" > "$L/$name.log" 2>&1 || rc=$?
  printf '  %-14s %4ds%s\n' "$name" $(($(date +%s) - s)) "$([ $rc = 0 ] || echo "  FAILED, see $L/$name.log")" |
    tee -a "$L/steps.txt"
  if [ $rc != 0 ]; then
    tail -n 30 "$L/$name.log" >&2
    exit 1
  fi
}

# The unpacked source folder of a package (dpkg-source names it <package>-<upstream version>).
srcdir() {
  local d
  d=$(find "$SRC/$1" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -n "$d" ] || {
    echo "no source folder for $1" >&2
    return 1
  }
  echo "$d"
}

# apt-get source fetches, checks and unpacks each package with Debian's patches applied.
fetch() {
  local pv p
  for pv in "$@"; do
    p=${pv%%=*}
    rm -rf "${SRC:?}/$p"
    mkdir -p "$SRC/$p"
    (cd "$SRC/$p" && apt-get source -q "$pv") || return 1
  done
}

# qtbase: Debian's +dfsg source has no src/3rdparty/wintab, so tablet events are off. direct2d stays
# on: without it Qt6PrintSupport.dll fails to link (createHFONT missing). The host tools (moc, rcc,
# uic) are the build machine's Qt of the same version. What the station does not use is off.
qtbase() {
  cmake -G Ninja -S "$(srcdir qt6-base)" -B "$B/qtbase" \
    -DCMAKE_TOOLCHAIN_FILE="$TC" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX/qt6" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_pkg_config=OFF -DFEATURE_dbus=OFF -DFEATURE_icu=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_zstd=OFF -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=ON \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_doubleconversion=OFF &&
    cmake --build "$B/qtbase" --parallel "$J" &&
    cmake --install "$B/qtbase"
}

qtserialport() {
  "$PREFIX/qt6/bin/qt-cmake" -G Ninja -S "$(srcdir qt6-serialport)" -B "$B/qtserialport" \
    -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF &&
    cmake --build "$B/qtserialport" --parallel "$J" &&
    cmake --install "$B/qtserialport"
}

# libsodium: Debian's source comes without its generated configure script.
libsodium() {
  local s
  s=$(srcdir libsodium)
  (cd "$s" && autoreconf -fi) || return 1
  mkdir -p "$B/libsodium"
  (cd "$B/libsodium" &&
    "$s/configure" --host=x86_64-w64-mingw32 --prefix="$PREFIX" CC=x86_64-w64-mingw32-gcc-posix \
      --disable-static --enable-shared &&
    make -j"$J" && make install)
}

# OpenSSL for the feed's TLS; the library only (no tests, no documentation).
openssl() {
  mkdir -p "$B/openssl"
  (cd "$B/openssl" &&
    "$(srcdir openssl)/Configure" mingw64 --cross-compile-prefix=x86_64-w64-mingw32- --prefix="$PREFIX" \
      --libdir=lib shared no-tests &&
    make -j"$J" && make install_sw)
}

# libmosquitto with TLS, the library only. Its CMakeLists takes an MSVC pthreads library
# (C:\pthreads\...\pthreadVC2.lib) for every WIN32 build: that branch is made MSVC-only, so MinGW's
# winpthreads is used. Its install rule leaves out the import library, which is copied by hand.
mosquitto() {
  local s
  s=$(srcdir mosquitto)
  sed -i '/-DWITH_THREADING/,/endif (WIN32)/ s/^\tif (WIN32)$/\tif (WIN32 AND MSVC)/' "$s/CMakeLists.txt"
  grep -q 'WIN32 AND MSVC' "$s/CMakeLists.txt" || {
    echo "mosquitto's pthreads branch was not found: the source changed" >&2
    return 1
  }
  cmake -G Ninja -S "$s" -B "$B/mosquitto" -DCMAKE_TOOLCHAIN_FILE="$TC" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DOPENSSL_ROOT_DIR="$PREFIX" \
    -DOPENSSL_USE_STATIC_LIBS=OFF -DWITH_TLS=ON -DWITH_TLS_PSK=ON -DWITH_CJSON=OFF -DWITH_BROKER=OFF \
    -DWITH_APPS=OFF -DWITH_PLUGINS=OFF -DWITH_CLIENTS=OFF -DDOCUMENTATION=OFF -DWITH_LIB_CPP=OFF \
    -DWITH_THREADING=ON &&
    cmake --build "$B/mosquitto" --parallel "$J" &&
    cmake --install "$B/mosquitto" &&
    cp "$B/mosquitto/lib/libmosquitto.dll.a" "$PREFIX/lib/"
}

# GoogleTest (static, with GoogleMock) and Google Benchmark (static) for the tests and benchmarks.
googletest() {
  cmake -G Ninja -S "$(srcdir googletest)" -B "$B/googletest" -DCMAKE_TOOLCHAIN_FILE="$TC" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON &&
    cmake --build "$B/googletest" --parallel "$J" &&
    cmake --install "$B/googletest"
}
# Its version comes from git tags, which a source package has none of: named as Debian's build does.
benchmark() {
  local s
  s=$(srcdir benchmark)
  cmake -G Ninja -S "$s" -B "$B/benchmark" -DCMAKE_TOOLCHAIN_FILE="$TC" -DGIT_VERSION="${s##*-}" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
    -DBENCHMARK_ENABLE_LTO=OFF &&
    cmake --build "$B/benchmark" --parallel "$J" &&
    cmake --install "$B/benchmark"
}

step sources fetch "$@"
for s in qtbase qtserialport libsodium openssl mosquitto googletest benchmark; do
  step $s $s
done
rm -rf "$SRC" "$B"
