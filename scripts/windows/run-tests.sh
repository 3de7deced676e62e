#!/usr/bin/env bash
# run-tests.sh BUILD [CTEST ARGUMENTS...]: runs the Windows build's test suite under Wine through
# CTest (the build's emulator is wine). A Wine prefix of its own in BUILD/wineprefix, made when
# missing. Wine passes no variable whose name begins with QT_ into a Windows program, and CTest's
# ENVIRONMENT does not reach it either: Qt's settings go into the prefix's registry
# (HKCU\Environment), which every program started in it reads. A persistent, warm wineserver keeps
# Wine's start-up helpers from holding the first test's output pipe.
set -euo pipefail
build=$(cd "${1:?usage: run-tests.sh BUILD [CTEST ARGUMENTS...]}" && pwd)
shift
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i > /dev/null 2>&1
fi
fontdir='Z:\usr\share\fonts\truetype\dejavu'
for kv in "QT_QPA_PLATFORM=offscreen" "QT_QPA_FONTDIR=$fontdir" "QT_FORCE_STDERR_LOGGING=1"; do
  wine reg add 'HKCU\Environment' /v "${kv%%=*}" /t REG_SZ /d "${kv#*=}" /f > /dev/null 2>&1
done
wineserver -w
wineserver -p
wine cmd /c exit < /dev/null > /dev/null 2>&1
trap 'wineserver -k 2> /dev/null || true' EXIT
rc=0
ctest --test-dir "$build" --output-on-failure -j "${WINDOWS_TEST_JOBS:-$(nproc)}" --timeout 300 "$@" || rc=$?
exit $rc
