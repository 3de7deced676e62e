#!/usr/bin/env bash
# check-package.sh MSI: reads the station's .msi and checks that it holds what an installed station
# needs and puts it where it belongs: the program with its DLLs, Qt's platform plugin and the
# resource files in Program Files; the ProgramData folder and its data folder as permanent
# components (an uninstall keeps them and what they hold) with write rights for the users; the
# Start menu entry pointing at the program. Installing it is the acceptance check's part
# (scripts/windows/acceptance.sh).
set -euo pipefail
msi=${1:?usage: check-package.sh MSI}
fail() {
  echo "check-package: $*" >&2
  exit 1
}
table() { msiinfo export "$msi" "$1" | tr -d '\r' | tail -n +4; }

files=$(table File | cut -f3 | sed 's/^[^|]*|//')
for f in VorlanixMonitoring.exe vorlanix-sensor-sim.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
  Qt6PrintSupport.dll Qt6SerialPort.dll libsodium-23.dll libmosquitto.dll libssl-3-x64.dll \
  libcrypto-3-x64.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll qwindows.dll \
  qwindowsvistastyle.dll VorlanixMonitoringV50.uir VorlanixMonitoringConfV50.uir \
  VorlanixMonitoringPWCtrlV50.uir Station.ini; do
  grep -qx -- "$f" <<< "$files" || fail "$f is not in the package"
done
grep -qx qoffscreen.dll <<< "$files" && fail "the test platform plugin is in the package"

# Directory rows: Directory, Parent, DefaultDir (short|long name).
dirs=$(table Directory)
dir_of() { awk -F'\t' -v d="$1" '$1 == d { print $2 "\t" $3 }' <<< "$dirs"; }
long() { sed 's/^[^|]*|//' <<< "$1"; }
read -r parent name <<< "$(dir_of INSTALLDIR)"
[ "$parent" = ProgramFiles64Folder ] && [ "$(long "$name")" = VORLANIX-Monitoring ] ||
  fail "the program is not installed in Program Files\\VORLANIX-Monitoring: $parent $name"
read -r parent name <<< "$(dir_of PROGRAMDIR)"
[ "$parent" = CommonAppDataFolder ] && [ "$(long "$name")" = VORLANIX-Monitoring ] ||
  fail "the program directory is not ProgramData\\VORLANIX-Monitoring: $parent $name"
read -r parent name <<< "$(dir_of DATADIR)"
[ "$parent" = PROGRAMDIR ] && [ "$(long "$name")" = data ] || fail "no data folder in the program directory"
# Where the program's own files go: every file's component lies in INSTALLDIR or below it.
components=$(table Component)
bad=$(table File | cut -f2 | sort -u | while read -r c; do
  d=$(awk -F'\t' -v c="$c" '$1 == c { print $3 }' <<< "$components")
  while [ -n "$d" ] && [ "$d" != INSTALLDIR ] && [ "$d" != TARGETDIR ]; do d=$(dir_of "$d" | cut -f1); done
  [ "$d" = INSTALLDIR ] || echo "$c"
done)
[ -z "$bad" ] || fail "files outside the program folder: $bad"

# Component rows: Component, ComponentId, Directory, Attributes (16: permanent, 256: 64-bit).
created=$(table CreateFolder)
for d in PROGRAMDIR DATADIR; do
  c=$(awk -F'\t' -v d="$d" '$1 == d { print $2 }' <<< "$created")
  [ -n "$c" ] || fail "the installer does not make $d"
  attributes=$(awk -F'\t' -v c="$c" '$1 == c { print $4 }' <<< "$components")
  (((attributes & 16) != 0)) || fail "$d is removed on uninstall (component $c, attributes $attributes)"
  rights=$(table MsiLockPermissionsEx | awk -F'\t' -v d="$d" '$2 == d && $3 == "CreateFolder" { print $4 }')
  grep -q '(A;OICI;0x1301bf;;;BU)' <<< "$rights" || fail "the users may not write in $d: $rights"
done

# Shortcut rows: Shortcut, Directory, Name, Component, Target, ...
shortcut=$(table Shortcut)
awk -F'\t' '$2 == "ProgramMenuFolder" && $5 == "[INSTALLDIR]VorlanixMonitoring.exe"' <<< "$shortcut" | grep -q . ||
  fail "no Start menu entry for the program: $shortcut"
echo "check-package: $msi holds the program, its program directory and its Start menu entry"
