#!/usr/bin/env bash
# check-package.sh DEB: checks the station's Debian package the way CI does. It lists the files
# that must be in it, reads its dependencies (run-time libraries, never -dev packages), unpacks it
# under a temporary root and starts the unpacked station there: offscreen it must come up (its
# resource files found through the program directory), and on a virtual display it must end with
# exit code 0 when its window is closed as a window manager closes it, having written its panel
# settings into the site-wide program directory and nothing beside the program.
set -euo pipefail
deb=${1:?usage: check-package.sh DEB}
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "check-package: $*" >&2; exit 1; }

listing=$(dpkg-deb -c "$deb")
for f in ./usr/bin/vorlanix-monitoring ./usr/bin/vorlanix-sensor-sim \
  ./usr/lib/vorlanix-monitoring/VorlanixMonitoring \
  ./usr/share/vorlanix-monitoring/VorlanixMonitoringV50.uir \
  ./usr/share/vorlanix-monitoring/VorlanixMonitoringConfV50.uir \
  ./usr/share/vorlanix-monitoring/VorlanixMonitoringPWCtrlV50.uir \
  ./etc/vorlanix-monitoring/Station.ini \
  ./var/lib/vorlanix-monitoring/Station.ini ./var/lib/vorlanix-monitoring/VorlanixMonitoringV50.uir \
  ./usr/share/applications/vorlanix-monitoring.desktop \
  ./usr/share/icons/hicolor/scalable/apps/vorlanix-monitoring.svg \
  ./usr/share/icons/hicolor/64x64/apps/vorlanix-monitoring.png; do
  grep -qE "[[:space:]]${f//./\\.}( ->|$)" <<<"$listing" || fail "$f is not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6widgets6 libqt6serialport6 libqt6printsupport6 libsodium23 libmosquitto1; do
  grep -qw "$p" <<<"$depends" || fail "the package does not depend on $p: $depends"
done
grep -q -- '-dev\b' <<<"$depends" && fail "the package depends on a development package: $depends"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/vorlanix-monitoring/Station.ini ||
  fail "Station.ini is not a conffile"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
station=$root/usr/bin/vorlanix-monitoring
progdir=$root/var/lib/vorlanix-monitoring
# A sanitizer build's leak report would change the exit code of a program that ends normally.
export ASAN_OPTIONS=detect_leaks=0

# Offscreen: a station that cannot load its resource files ends at once with 255; one that came up
# is still running when timeout stops it (124).
rc=0
QT_QPA_PLATFORM=offscreen timeout 5 "$station" >"$root/offscreen.log" 2>&1 || rc=$?
[ "$rc" -eq 124 ] || { cat "$root/offscreen.log" >&2; fail "offscreen, the unpacked station ended with $rc"; }

# On a virtual display: closed through its close box, it ends with 0.
cc -std=c11 -D_POSIX_C_SOURCE=200809L -O1 -o "$root/close-window" "$here/close-window.c" -lX11
rm -f "$progdir/PanelSettings.cfg"
rc=0
env -u QT_QPA_PLATFORM xvfb-run -a sh -c '
  "$1" & pid=$!
  "$2" "VORLANIX-Monitoring V5.0" 30 || { kill $pid; wait $pid; exit 99; }
  wait $pid' sh "$station" "$root/close-window" >"$root/xvfb.log" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || { cat "$root/xvfb.log" >&2; fail "on a virtual display, the station closed with exit code $rc"; }
[ -f "$progdir/PanelSettings.cfg" ] || fail "the station did not write its panel settings into $progdir"
leftovers=$(find "$root/usr" -newer "$root/offscreen.log" -type f)
[ -z "$leftovers" ] || fail "the station wrote beside its program: $leftovers"
echo "check-package: $deb is complete and its station starts and closes with exit code 0"
