#!/usr/bin/env bash
# windows.sh [--test | --package | --acceptance]: the station for Windows x64, built on Debian.
#
#   windows.sh               installs what is missing, builds the dependency prefix once into a cache
#                            folder, then cross-builds station, simulator, tests and benchmarks into
#                            build-windows/
#   windows.sh --test        the same, then runs the whole test suite under Wine
#   windows.sh --package     the same, then makes build-windows/vorlanix-monitoring-5.0-win64.msi
#   windows.sh --acceptance  the same as --package, then installs the .msi into a fresh Wine prefix
#                            and records a run with the installed station (scripts/windows/acceptance.sh)
#
# The prefix (Qt, Qt Serial Port, libsodium, OpenSSL, libmosquitto, GoogleTest, Google Benchmark) is
# cross-built from Debian's own source packages with Debian's MinGW-w64 compiler. It lives in
#   ${VORLANIX_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorlanix-windows}/<key>
# where the key is made of the source packages' versions, the compiler's and host Qt's versions and
# the recipe files (scripts/windows/prefix.sh, toolchain.cmake.in): a changed package or recipe gets
# a prefix of its own, an unchanged one is reused in seconds. The first build takes about ten
# minutes on eight cores; WINDOWS_JOBS sets its parallel jobs (default: the cores, at most 8).
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD
action=build
case "${1:-}" in
  "") ;;
  --test) action=test ;;
  --package) action=package ;;
  --acceptance) action=acceptance ;;
  *)
    echo "usage: scripts/windows.sh [--test | --package | --acceptance]" >&2
    exit 2
    ;;
esac

cores=$(nproc)
jobs=${WINDOWS_JOBS:-$((cores < 8 ? cores : 8))}
cache=${VORLANIX_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorlanix-windows}
build=$here/build-windows
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

# ---- what the Linux side needs: the project's own list, then the Windows tools ----
scripts/install-deps.sh

needs=(
  "g++-mingw-w64-x86-64-posix:the Windows x64 cross compiler (posix threads)"
  "wine64:running the Windows programs"
  "wine:the wine command"
  "wixl:the .msi maker"
  "msitools:reading an .msi's tables (msiinfo) in the package check"
  "qt6-base-dev-tools:Qt's host tools (moc, rcc, uic) for the cross-built Qt"
  "qt6-base-dev:Qt's host CMake files for the cross-built Qt"
  "cmake:configuring the cross builds"
  "ninja-build:building the cross builds"
  "autoconf:libsodium's configure script, which Debian's source does not carry"
  "automake:libsodium's configure script"
  "libtool:libsodium's configure script"
  "make:libsodium's and OpenSSL's builds"
  "perl:OpenSSL's configure script"
  "dpkg-dev:unpacking Debian's source packages (dpkg-source)"
  "xvfb:the virtual screen of the acceptance check"
  "xauth:the virtual screen of the acceptance check"
  "xdotool:typing into the installed station in the acceptance check"
  "imagemagick:the screenshot of the station under Wine"
  "fonts-dejavu-core:the font Qt finds under Wine"
)
source scripts/missing-packages.sh
missing_packages "${needs[@]}"
missing=("${missing[@]%%:*}")

# ---- Debian source entries: deb-src twins of the machine's own deb entries for its release ----
# Only entries whose suites belong to this Debian release (bookworm, bookworm-updates,
# bookworm-security, ...) are copied, so a third-party repository gets no source entry.
have_sources() { apt-get source --print-uris qt6-base > /dev/null 2>&1; }
updated=0
if ! have_sources; then
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || {
    echo "windows.sh: the Debian release's code name is unknown (/etc/os-release)" >&2
    exit 1
  }
  list=$(mktemp)
  # One-line entries in sources.list and *.list.
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v c="$codename" '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ "^" c "([-/]|$)") { $1 = "deb-src"; print; next } }' "$f"
  done > "$list.list"
  # deb822 stanzas in *.sources.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v c="$codename" '
      function flush() { if (stanza != "" && deb && ours) printf "%s\n", stanza; stanza = ""; deb = 0; ours = 0 }
      FNR == 1 { flush() }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ { if ($0 ~ /[ \t]deb([ \t]|$)/) deb = 1; stanza = stanza "Types: deb-src\n"; next }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i ~ "^" c "([-/]|$)") ours = 1 }
      /^Enabled:[ \t]*no/ { deb = 0 }
      { stanza = stanza $0 "\n" }
      END { flush() }' "$f"
  done > "$list.sources"
  if [ ! -s "$list.list" ] && [ ! -s "$list.sources" ]; then
    echo "windows.sh: no apt entry for Debian $codename found to derive source entries from" >&2
    exit 1
  fi
  echo "Adding Debian source entries (deb-src) for $codename, derived from the machine's apt sources."
  [ -s "$list.list" ] && $SUDO install -m 644 "$list.list" /etc/apt/sources.list.d/vorlanix-windows-src.list
  [ -s "$list.sources" ] && $SUDO install -m 644 "$list.sources" /etc/apt/sources.list.d/vorlanix-windows-src.sources
  rm -f "$list" "$list.list" "$list.sources"
  $SUDO apt-get update -qq
  updated=1
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing the Windows build's Debian packages: ${missing[*]}"
  [ $updated = 1 ] || $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ---- the dependency prefix ----
sources=(qt6-base qt6-serialport libsodium openssl mosquitto googletest benchmark)
# The version apt-get source takes for each package, read from the .dsc it would fetch.
pins=()
while read -r dsc; do
  p=${dsc%%_*}
  v=${dsc#*_}
  pins+=("$p=${v%.dsc}")
done < <(apt-get source --print-uris "${sources[@]}" 2> /dev/null | awk '{ print $2 }' | grep '\.dsc$')
[ ${#pins[@]} -eq ${#sources[@]} ] || {
  echo "windows.sh: apt-get source does not know all of: ${sources[*]}" >&2
  exit 1
}
tools=$(dpkg-query -W -f='${Package}=${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev qt6-base-dev-tools)
recipe=$(cat scripts/windows/prefix.sh scripts/windows/toolchain.cmake.in | sha256sum | cut -c1-12)
qtv=$(printf '%s\n' "${pins[@]}" | sed -n 's/^qt6-base=\([0-9.]*\).*/\1/p')
key=qt$qtv-$(printf '%s\n' "${pins[@]}" "$tools" "recipe $recipe" | sha256sum | cut -c1-12)
root=$cache/$key
prefix=$root/prefix
mkdir -p "$cache"
exec 9> "$cache/$key.lock"
flock 9
if [ ! -f "$root/complete" ]; then
  echo "Building the Windows dependency prefix into $root"
  echo "  ${pins[*]} at -j$jobs"
  rm -rf "$root"
  mkdir -p "$root"
  printf '%s\n' "${pins[@]}" "$tools" "recipe $recipe" > "$root/versions.txt"
  sed "s|@PREFIX@|$prefix|g" scripts/windows/toolchain.cmake.in > "$root/toolchain.cmake"
  start=$(date +%s)
  bash scripts/windows/prefix.sh "$root" "$jobs" "${pins[@]}"
  echo "  prefix built in $(($(date +%s) - start)) s ($(du -sh "$prefix" | cut -f1))"
  touch "$root/complete"
fi
exec 9>&-

# ---- the station, simulator, tests and benchmarks ----
# A build folder made against another prefix starts afresh; otherwise configuring again keeps what
# is built and takes the options as given here.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q "^STATION_WINDOWS_PREFIX:INTERNAL=$prefix\$" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
"$prefix/qt6/bin/qt-cmake" -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTATION_WERROR=ON \
  -DSTATION_TESTS=ON -DSTATION_BENCH=ON -DCMAKE_PREFIX_PATH="$prefix" \
  -DSTATION_WINDOWS_PREFIX:INTERNAL="$prefix" > /dev/null
cmake --build "$build" -j "$cores"
bash scripts/windows/deploy.sh "$prefix" "$build"

case $action in
  test) exec bash scripts/windows/run-tests.sh "$build" ;;
  package) exec bash scripts/windows/package.sh "$prefix" "$build" ;;
  acceptance)
    bash scripts/windows/package.sh "$prefix" "$build"
    exec bash scripts/windows/acceptance.sh "$build"
    ;;
esac
