#!/usr/bin/env bash
# run-tests.sh BUILD [CTEST ARGUMENTS...]: runs the whole cross-built test suite of BUILD under Wine
# through CTest (the build's emulator is wine), leaves out the tests that tests/windows-skip.txt
# names (each with its reason), prints CTest's summary and exits non-zero when a test failed.
#
# What Wine needs, and why:
# - A Wine prefix of its own in BUILD/wineprefix, made when missing, so no user's prefix is touched.
# - Wine passes no variable whose name begins with QT_ into a Windows program, and CTest's
#   ENVIRONMENT does not reach it either: Qt's settings go into the prefix's registry
#   (HKCU\Environment), which every program started in it reads: the offscreen platform, a font
#   folder (Qt's offscreen platform on Windows finds no fonts of its own under Wine), logging to
#   standard error (not OutputDebugString), and the plugin folder for programs that a test copies
#   elsewhere.
# - The DLLs and plugins beside every program of the build (scripts/windows/deploy.sh), and the
#   station's folder on Wine's PATH for the copies of the station that tests start from a
#   temporary folder.
# - A serial sensor on COM21: Wine opens a COM port that its prefix's dosdevices links to a Linux
#   device, so the Linux simulator (compiled here for this machine when no Linux build has one)
#   plays a sensor on a pseudo-terminal linked as com21, and STATION_TEST_COM_PORT tells the test
#   (a variable whose name does not begin with QT_ reaches the Windows program).
# - A test process that Wine fails while many start at once: each failed test runs once more, alone,
#   after the whole run, with its first output printed in full.
# - A persistent, warm wineserver: without it Wine's start-up helpers of the first program hold its
#   output pipe, and the first test times out. It is ended when the run ends.
# Environment: WINDOWS_PREFIX (default: the prefix BUILD was configured against), JOBS (default:
# the number of cores, at most 8), TEST_TIMEOUT (default 300 s per test), WINDOWS_SKIP_LIST (another
# list, e.g. /dev/null to see what the listed tests do), LINUX_SENSOR_SIM (the Linux simulator).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: run-tests.sh BUILD [CTEST ARGUMENTS...]}" && pwd)
shift

cache=$build/CMakeCache.txt
[ -f "$cache" ] || {
  echo "run-tests.sh: $build is no configured build (no CMakeCache.txt)" >&2
  exit 2
}
prefix=${WINDOWS_PREFIX:-$(sed -n 's/^STATION_WINDOWS_PREFIX:INTERNAL=//p' "$cache")}
[ -n "$prefix" ] || prefix=$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$cache" | cut -d';' -f1)
[ -d "$prefix/qt6/bin" ] || {
  echo "run-tests.sh: no Windows dependency prefix found (set WINDOWS_PREFIX)" >&2
  exit 2
}
grep -q 'x86_64-w64-mingw32' "$cache" || {
  echo "run-tests.sh: $build is not a Windows build" >&2
  exit 2
}

# Wine's name for a path of this machine: drive Z: is the root of the file system.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

bash "$here/deploy.sh" "$prefix" "$build"

export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The offscreen platform needs no display; a Wine without one never opens a window on a desktop.
unset DISPLAY WAYLAND_DISPLAY
# Wine's own start-up and its first-run dialogs stay out of the test output.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i > /dev/null 2>&1
  wineserver -w
fi
fontdir=/usr/share/fonts/truetype/dejavu
[ -d "$fontdir" ] || {
  echo "run-tests.sh: $fontdir is missing (Debian package fonts-dejavu-core)" >&2
  exit 2
}
for kv in "QT_QPA_PLATFORM=offscreen" "QT_QPA_FONTDIR=$(winpath "$fontdir")" "QT_FORCE_STDERR_LOGGING=1" \
  "QT_PLUGIN_PATH=$(winpath "$build/app")"; do
  wine reg add 'HKCU\Environment' /v "${kv%%=*}" /t REG_SZ /d "${kv#*=}" /f > /dev/null 2>&1
done
export WINEPATH
WINEPATH=$(winpath "$build/app")

# The server that the registry writes started must end first: a second server refuses to start.
wineserver -w
wineserver -p > /dev/null 2>&1
sim_pid=
cleanup() {
  [ -z "$sim_pid" ] || kill "$sim_pid" 2> /dev/null || true
  wineserver -k > /dev/null 2>&1 || true
}
trap cleanup EXIT
wine cmd /c exit < /dev/null > /dev/null 2>&1

# The Linux simulator for the COM port: from a Linux build of this work tree, or compiled now.
sim=${LINUX_SENSOR_SIM:-}
for candidate in "$repo/build-asan/tools/sensor-sim/sensor-sim" "$repo/build-release/tools/sensor-sim/sensor-sim"; do
  [ -n "$sim" ] || [ ! -x "$candidate" ] || sim=$candidate
done
if [ -z "$sim" ]; then
  sim=$build/linux-sensor-sim
  srcs=("$repo"/tools/sensor-sim/{main,config,simulator}.cpp "$repo"/runtime/sim_io/sim_io_posix.cpp)
  if [ ! -x "$sim" ] || [ -n "$(find "$repo/tools/sensor-sim" "$repo/runtime/sim_io" -newer "$sim" -print -quit)" ]; then
    g++ -std=c++20 -O2 -I"$repo" -o "$sim" "${srcs[@]}" -lutil
  fi
fi
com=21
"$sim" --sensor "1:pty-link=$WINEPREFIX/dosdevices/com$com,id=VX-WINE-COM" > "$build/linux-sensor-sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
  grep -q '^READY' "$build/linux-sensor-sim.out" 2> /dev/null && break
  sleep 0.1
done
grep -q '^READY' "$build/linux-sensor-sim.out" || {
  echo "run-tests.sh: the Linux simulator for COM$com did not start:" >&2
  cat "$build/linux-sensor-sim.out" >&2
  exit 2
}
export STATION_TEST_COM_PORT=$com

# One ctest regex from the list: every line's first field, anchored; '#' starts the reason.
skip=${WINDOWS_SKIP_LIST:-$repo/tests/windows-skip.txt}
regex=$(sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^[[:space:]]*$/d' "$skip" | sed 's/.*/^&$/' | paste -sd'|')

jobs=${JOBS:-$(nproc)}
[ "$jobs" -le 8 ] || jobs=8
log=$build/wine-tests.log
echo "Windows tests under Wine: $build (prefix $prefix), $(grep -c '^[^#[:space:]]' "$skip") entries of" \
  "tests/windows-skip.txt left out; full log in $log"
rc=0
# The list of failed tests below must be this run's: a failure of CTest itself writes none.
failed=$build/Testing/Temporary/LastTestsFailed.log
rm -f "$failed"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout "${TEST_TIMEOUT:-300}" ${regex:+-E "$regex"} \
  "$@" > "$log" 2>&1 || rc=$?
# CTest's summary: the count line, the time and the failed tests.
sed -n '/tests passed, /,$p' "$log"
[ "$rc" -ne 0 ] || exit 0

# Each failed test's own output, whole, where the end of a CI log shows it: with many tests running
# at once it lies somewhere in the middle of the log.
[ -s "$failed" ] || exit $rc
while IFS=: read -r number name; do
  echo "---- first run of $name:"
  awk -v n="#$number:" '
    $0 ~ /^ *[0-9]+\/[0-9]+ Test +#/ { show = ($3 == n) }
    show && /^ +Start +[0-9]+:/ { show = 0 }
    show' "$log"
done < "$failed"

# Under Wine a test process now and then fails in its first hundredth of a second with no output at
# all, while many start at once; the same test alone passes hundreds of times in a row. Each failed
# test runs once more, alone: one that fails again fails the run, one that passes is named here with
# its first output above, so a fault of the station that shows only under load is not lost.
echo "---- the failed tests once more, one at a time:"
again=0
# By name: CTest's own --rerun-failed goes by the tests' numbers, which are not those of this run.
names=$(cut -d: -f2- "$failed" | sed 's/[][\\.^$*+?(){}|]/\\&/g; s/.*/^&$/' | paste -sd'|')
ctest --test-dir "$build" --output-on-failure --timeout "${TEST_TIMEOUT:-300}" -R "$names" > "$log.again" 2>&1 ||
  again=$?
sed -n '/tests passed, /,$p' "$log.again"
if [ "$again" -ne 0 ]; then
  cat "$log.again"
  exit $again
fi
echo "passed when run again alone: $(cut -d: -f2- "$failed" | paste -sd' ')"
exit 0
