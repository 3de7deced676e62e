#!/usr/bin/env bash
# demo.sh: a recording station with eight simulated sensors, in a folder of its own.
#
# Builds the release configuration, makes demo/ in the repository root (ignored by git) with the
# station, its resource files, a start-up configuration for eight TCP sensors on 127.0.0.1 ports
# 10001 to 10008 and an output folder demo/data, starts the sensor simulator with those eight
# sensors and then the station. Choose Start in the "Run data recording" menu. When the station is
# closed, the simulator is stopped. Your own configuration (build-release/app/) is never touched;
# delete demo/ to start the demo afresh.
#
# DEMO_BUILD_DIR=<dir> takes the station and simulator from an existing build instead of building.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${DEMO_BUILD_DIR:-build-release}
if [ -z "${DEMO_BUILD_DIR:-}" ]; then
  scripts/install-deps.sh
  scripts/build.sh release
fi

demo=demo
mkdir -p "$demo/data"
cp "$build/app/VorlanixMonitoring" "$demo/"
cp "$build"/app/*.uir "$demo/"
if [ -f "$build/app/Station.ini" ] && [ ! -f "$demo/Station.ini" ]; then cp "$build/app/Station.ini" "$demo/"; fi

# The demo's own start-up configuration (kept when it exists, so changes saved in the demo stay):
# eight TCP sensors on 127.0.0.1 ports 10001 to 10008, output files in demo/data.
if [ ! -f "$demo/StartupFile.cfg" ]; then cp resources/demo/StartupFile.cfg "$demo/StartupFile.cfg"; fi

# Eight sensors sending five measurements a second by themselves. Some are noisier than the
# tolerance allows, one drifts away from its set values: their delta C turns red now and then.
sim=$build/tools/sensor-sim/sensor-sim
args=()
for n in 1 2 3 4 5 6 7 8; do
  keys="tcp=$((10000 + n)),id=VX-DEMO-$n,rate=5"
  case $n in
    3) keys+=",noise=8" ;;
    6) keys+=",noise=9" ;;
    7) keys+=",drift=0.02" ;;
  esac
  args+=(--sensor "$n:$keys")
done
simlog=$(mktemp)
"$sim" "${args[@]}" >"$simlog" 2>&1 &
simpid=$!
cleanup() {
  kill "$simpid" 2>/dev/null || true
  wait "$simpid" 2>/dev/null || true
  rm -f "$simlog"
}
trap cleanup EXIT

for _ in $(seq 1 100); do
  grep -q '^READY$' "$simlog" && break
  if ! kill -0 "$simpid" 2>/dev/null; then
    echo "demo: the sensor simulator did not start (are ports 10001 to 10008 free?):" >&2
    cat "$simlog" >&2
    exit 1
  fi
  sleep 0.1
done

echo "demo: eight simulated sensors on 127.0.0.1:10001..10008; data files go to $demo/data/"
echo "demo: choose Start in the \"Run data recording\" menu"
status=0
"$demo/VorlanixMonitoring" || status=$?
exit "$status"
