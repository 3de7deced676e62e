#!/usr/bin/env bash
# package.sh PREFIX BUILD: makes BUILD/vorlanix-monitoring-5.0-win64.msi from a Windows build with
# wixl (packaging/windows/vorlanix-monitoring.wxs), then checks what the package holds.
#
# The program folder is laid out in BUILD/msi/files exactly as it is installed; wixl-heat lists it
# for the installer. The ProgramData folder gets its rights from a MsiLockPermissionsEx table
# (wixl has no element for it; msibuild adds the table): the station's users (BUILTIN\Users) may
# change what is inside, SYSTEM and Administrators anything, inherited by every file and folder
# made there later. An SDDL text, so it holds on Windows in any language.
set -euo pipefail
cd "$(dirname "$0")/../.."
prefix=$1
build=$(cd "$2" && pwd)
version=5.0
msi=$build/vorlanix-monitoring-$version-win64.msi
work=$build/msi
files=$work/files
rm -rf "$work"
mkdir -p "$files"

exe=$build/app/VorlanixMonitoring.exe
sim=$build/tools/sensor-sim/sensor-sim.exe
for f in "$exe" "$sim"; do
  [ -f "$f" ] || {
    echo "package.sh: $f is missing: build first (scripts/windows.sh)" >&2
    exit 1
  }
done
# The program, stripped as the Debian package's is; the simulator under the name the Debian
# package gives it.
x86_64-w64-mingw32-strip -o "$files/VorlanixMonitoring.exe" "$exe"
x86_64-w64-mingw32-strip -o "$files/vorlanix-sensor-sim.exe" "$sim"
bash scripts/windows/deploy.sh "$prefix" "$build" "$files"
# Qt's offscreen and minimal platforms are for tests; the installed station shows windows.
rm -f "$files/platforms/qoffscreen.dll" "$files/platforms/qminimal.dll" "$files/Qt6Test.dll"
cp resources/*.uir resources/Station.ini "$files/"
cp README.md "$files/README.md"

# The icon of the Start menu entry and of the installed programs' list.
convert packaging/vorlanix-monitoring.png -define icon:auto-resize=64,48,32,16 "$work/station.ico"

find "$files" -type f | sort | wixl-heat --var var.SourceDir -p "$files/" --component-group ProgramFiles \
  --directory-ref INSTALLDIR --win64 > "$work/files.wxs"
wixl -a x64 -D SourceDir="$files" -D Version="$version.0" -D IconFile="$work/station.ico" \
  -o "$msi" packaging/windows/vorlanix-monitoring.wxs "$work/files.wxs"

printf '%s\n' \
  'MsiLockPermissionsEx	LockObject	Table	SDDLText	Condition' \
  's72	s72	s32	s255	S255' \
  'MsiLockPermissionsEx	MsiLockPermissionsEx' \
  'ProgramDirRights	PROGRAMDIR	CreateFolder	D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)	' \
  'DataDirRights	DATADIR	CreateFolder	D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)	' \
  > "$work/MsiLockPermissionsEx.idt"
(cd "$work" && msibuild "$msi" -i MsiLockPermissionsEx.idt)

bash scripts/windows/check-package.sh "$msi"
echo "$msi ($(du -h "$msi" | cut -f1))"
