#!/usr/bin/env bash
# acceptance.sh BUILD: installs BUILD/vorlanix-monitoring-5.0-win64.msi silently into a fresh Wine
# prefix and uses the installed station as an operator would, on a virtual screen:
#   - msiexec /i ... /qn; the program lies in C:\Program Files\VORLANIX-Monitoring, the folder
#     C:\ProgramData\VORLANIX-Monitoring\data exists;
#   - a start-up configuration in the ProgramData folder names four TCP sensors on 127.0.0.1,
#     served by the Linux sensor simulator, a mode-0 run of 3 cycles of 1 s and two prompted product
#     parameters;
#   - the installed station is started (from the ProgramData folder, as the Start menu entry does),
#     F5 starts the run, each "Insert Product Parameter" prompt is answered with typed text and
#     Enter; when the four data files hold their three rows the main window is closed through its
#     close box (the window manager's close request), and the station must end with exit code 0;
#   - each data file in C:\ProgramData\VORLANIX-Monitoring\data holds the typed parameter in its
#     header and exactly three rows;
#   - msiexec /x ... /qn removes the program and keeps the configuration and the data files.
# SCREENSHOT=FILE also saves a picture of the main window at the end of the run (the README's). The Linux
# simulator is SENSOR_SIM, else the one of build-release/ or build-asan/ (built when neither has
# it). Everything it makes lies in BUILD/acceptance; it is made afresh at every run.
set -euo pipefail
cd "$(dirname "$0")/../.."
here=$PWD
build=$(cd "${1:?usage: acceptance.sh BUILD}" && pwd)
msi=$build/vorlanix-monitoring-5.0-win64.msi
[ -f "$msi" ] || {
  echo "acceptance: $msi is missing (scripts/windows.sh --package)" >&2
  exit 1
}
work=$build/acceptance
rm -rf "$work"
mkdir -p "$work"
log=$work/log.txt
fail() {
  echo "acceptance: $*" >&2
  echo "acceptance: its files are in $work" >&2
  exit 1
}
step() { echo "acceptance: $*" | tee -a "$log"; }

sim=${SENSOR_SIM:-}
if [ -z "$sim" ]; then
  for b in build-release build-asan; do
    [ -x "$b/tools/sensor-sim/sensor-sim" ] && sim=$here/$b/tools/sensor-sim/sensor-sim && break
  done
fi
if [ -z "$sim" ]; then
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTATION_WERROR=ON -DSTATION_TESTS=OFF > /dev/null
  cmake --build build-release --target sensor-sim > /dev/null
  sim=$here/build-release/tools/sensor-sim/sensor-sim
fi
cc -std=c11 -D_POSIX_C_SOURCE=200809L -O1 -o "$work/close-window" packaging/close-window.c -lX11

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2> /dev/null || true; done
  WINEPREFIX=$work/wineprefix wineserver -k 2> /dev/null || true
}
trap cleanup EXIT

# ---- a fresh Wine prefix and the silent installation ----
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
(unset DISPLAY && wineboot -i > "$work/wineboot.log" 2>&1)
# Wine 8 passes no QT_ variable into a Windows program; the registry's user environment reaches it.
wine reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /t REG_SZ /d 1 /f > /dev/null 2>&1
step "installing $(basename "$msi") with msiexec /qn"
rc=0
(unset DISPLAY && wine msiexec /i "$(winepath -w "$msi")" /qn /l*v "$(winepath -w "$work/msiexec.log")") || rc=$?
[ $rc = 0 ] || fail "msiexec /i ended with $rc (see msiexec.log)"
program="$WINEPREFIX/drive_c/Program Files/VORLANIX-Monitoring"
progdir="$WINEPREFIX/drive_c/ProgramData/VORLANIX-Monitoring"
[ -f "$program/VorlanixMonitoring.exe" ] || fail "the program is not in C:\\Program Files\\VORLANIX-Monitoring"
[ -d "$progdir/data" ] || fail "C:\\ProgramData\\VORLANIX-Monitoring\\data was not made"
# The Start menu entry (Wine puts an all-users entry into the installing user's menu).
find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/VORLANIX-Monitoring 5.0.lnk' | grep -q . ||
  fail "no Start menu entry VORLANIX-Monitoring 5.0"
# Wine's desktop process of the installation has no display: the station needs a session of its own.
wineserver -k 2> /dev/null || true
wineserver -w

# ---- four simulated sensors and the start-up configuration naming them ----
"$sim" --sensor "1:tcp=0,id=VX-WIN-1" --sensor "2:tcp=0,id=VX-WIN-2" --sensor "3:tcp=0,id=VX-WIN-3" \
  --sensor "4:tcp=0,id=VX-WIN-4,noise=9" > "$work/sim.out" 2> "$work/sim.err" &
pids+=($!)
for _ in $(seq 1 100); do
  grep -q '^READY$' "$work/sim.out" && break
  sleep 0.1
done
grep -q '^READY$' "$work/sim.out" || fail "the sensor simulator did not start: $(cat "$work/sim.err")"
declare -A port=()
while read -r _ n kind p; do [ "$kind" = tcp ] && port[$n]=$p; done < <(grep '^sensor ' "$work/sim.out")
[ ${#port[@]} = 4 ] || fail "the simulator did not report four TCP ports"

# The demo's configuration (the station's own file syntax, CR LF): sensors 1 to 4 on the
# simulator's ports, 5 to 8 off, product parameters 6 and 7 asked at every start, one of them in
# the file names, record mode 0 (a number of cycles) with 3 cycles of 1 s.
awk -v p1="${port[1]}" -v p2="${port[2]}" -v p3="${port[3]}" -v p4="${port[4]}" '
  BEGIN { RS = "\r\n"; ORS = "\r\n"; split(p1 " " p2 " " p3 " " p4, port, " ") }
  /^\[/ { section = $0 }
  section ~ /^\[Sensor [5-8]\]$/ && /^Sensor Enable = / { $0 = "Sensor Enable = 0" }
  section ~ /^\[Sensor [1-4]\]$/ && /^Port Number = / { n = substr(section, 9, 1); $0 = "Port Number = \"" port[n] "\"" }
  section == "[Product Parameters]" && /^Enable Parameter [67] = / { sub(/= 0/, "= 1") }
  section == "[Product Parameters]" && /^Parameter 6 = / { $0 = "Parameter 6 = \"Operator\"" }
  section == "[Product Parameters]" && /^Parameter 7 = / { $0 = "Parameter 7 = \"Shift\"" }
  section == "[Output File Configuration]" && /^Enable Product Parameter 6 = / { $0 = "Enable Product Parameter 6 = 1" }
  section == "[Record Mode Configuration]" && /^Select data recording mode = / { $0 = "Select data recording mode = 0" }
  section == "[Record Mode Configuration]" && /^Select record time interval = / { $0 = "Select record time interval = 1" }
  section == "[Record Mode Configuration]" && /^Select values to be recorded = / { $0 = "Select values to be recorded = 3" }
  { print }' resources/demo/StartupFile.cfg > "$progdir/StartupFile.cfg"
for k in 'Sensor Enable = 0' 'Select data recording mode = 0' 'Select values to be recorded = 3' 'Parameter 6 = "Operator"'; do
  grep -qF "$k" "$progdir/StartupFile.cfg" || fail "the start-up configuration lacks: $k"
done

# ---- the installed station on a virtual screen ----
exec 5> "$work/display"
Xvfb -displayfd 5 -screen 0 1024x700x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
export DISPLAY=:$(head -n 1 "$work/display")
step "starting the installed station on $DISPLAY"
(cd "$progdir" && exec wine "C:\\Program Files\\VORLANIX-Monitoring\\VorlanixMonitoring.exe") > "$work/station.out" 2> "$work/station.err" &
station=$!
pids+=($station)

# A window by its exact title, within seconds; its X window id.
window() {
  local title=$1 seconds=$2 w
  for _ in $(seq 1 $((seconds * 5))); do
    w=$(xdotool search --onlyvisible --name "^$title\$" 2> /dev/null | head -n 1) && [ -n "$w" ] && {
      echo "$w"
      return 0
    }
    kill -0 "$station" 2> /dev/null || return 1
    sleep 0.2
  done
  return 1
}
main=$(window "VORLANIX-Monitoring V5.0" 90) || fail "the station's main window did not appear: $(tail -n 5 "$work/station.err")"
sleep 2
step "main window $main: F5 starts the run"
xdotool windowfocus --sync "$main" 2> /dev/null || true
xdotool key --clearmodifiers F5
answers=("Line 1 crew" "Early")
for a in "${answers[@]}"; do
  prompt=$(window "Insert Product Parameter" 30) || fail "no product parameter prompt appeared"
  step "prompt $prompt: typing \"$a\" and Enter"
  xdotool windowfocus --sync "$prompt" 2> /dev/null || true
  xdotool type --delay 30 "$a"
  xdotool key Return
  # The next prompt is a new window: wait for this one to go.
  for _ in $(seq 1 50); do
    xdotool search --onlyvisible --name '^Insert Product Parameter$' 2> /dev/null | grep -qx "$prompt" || break
    sleep 0.1
  done
done

# Rows: the lines after the column heading; the run is over when every file has three.
rows() { awk 'found { n++ } /^DATE\tTIME\t/ { found = 1 } END { print n + 0 }' "$1"; }
shot=0
deadline=$(($(date +%s) + 60))
while :; do
  mapfile -t files < <(find "$progdir/data" -maxdepth 1 -type f -name '*.dat' | sort)
  done=0
  for f in "${files[@]}"; do [ "$(rows "$f")" -ge 3 ] && done=$((done + 1)); done
  [ ${#files[@]} = 4 ] && [ $done = 4 ] && break
  [ "$(date +%s)" -lt "$deadline" ] || fail "after 60 s the data files are: $(for f in "${files[@]}"; do echo "${f##*/}: $(rows "$f") rows"; done)"
  kill -0 "$station" 2> /dev/null || fail "the station ended during the run: $(tail -n 5 "$work/station.err")"
  sleep 0.5
done
sleep 1
if [ -n "${SCREENSHOT:-}" ]; then
  import -display "$DISPLAY" -window "$main" "$work/screen.png" && shot=1
fi
step "the run wrote four files of three rows; closing the main window through its close box"
"$work/close-window" "VORLANIX-Monitoring V5.0" 10 || fail "the main window could not be asked to close"
rc=0
for _ in $(seq 1 300); do
  kill -0 "$station" 2> /dev/null || break
  sleep 0.1
done
kill -0 "$station" 2> /dev/null && fail "the station did not end within 30 s of the close request"
wait "$station" || rc=$?
[ $rc = 0 ] || fail "the station ended with exit code $rc: $(tail -n 5 "$work/station.err")"

# ---- what it recorded ----
for f in "${files[@]}"; do
  [ "$(rows "$f")" = 3 ] || fail "${f##*/} holds $(rows "$f") rows, not 3"
  # A row: date, time, then the values, TAB-separated, CR LF.
  bad=$(awk 'found && !/^[0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]\t[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\t(-?[0-9]+\t)+\r$/ { print } /^DATE\tTIME\t/ { found = 1 }' "$f")
  [ -z "$bad" ] || fail "${f##*/} holds rows that are not measurements: $bad"
  grep -q "Line 1 crew" "$f" || fail "${f##*/} does not carry the typed product parameter"
  case ${f##*/} in *"Line 1 crew"*) ;; *) fail "the file name ${f##*/} does not carry the typed product parameter" ;; esac
done

# ---- uninstalling keeps the program directory with the configuration and the data ----
(unset DISPLAY && wine msiexec /x "$(winepath -w "$msi")" /qn) || fail "msiexec /x failed"
[ ! -e "$program/VorlanixMonitoring.exe" ] || fail "the program is still there after msiexec /x"
[ -f "$progdir/StartupFile.cfg" ] && [ -f "$progdir/PanelSettings.cfg" ] || fail "uninstalling removed the configuration"
for f in "${files[@]}"; do [ -f "$f" ] || fail "uninstalling removed ${f##*/}"; done
step "uninstalled: the program is gone, the configuration and the data files are kept"
if [ -n "${SCREENSHOT:-}" ]; then
  [ $shot = 1 ] || fail "no screenshot was taken"
  cp "$work/screen.png" "$SCREENSHOT"
fi
step "the installed station recorded 3 cycles of 4 sensors into C:\\ProgramData\\VORLANIX-Monitoring\\data, closed with exit code 0, and its uninstallation kept them"
