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

# The program folder's files, one component each (wixl-heat names the top folder "."): a folder of
# the staging tree is a folder of INSTALLDIR.
id() { printf '%s' "$1" | tr -c 'A-Za-z0-9_.' '_'; }
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi"><Fragment>'
  echo '<DirectoryRef Id="INSTALLDIR">'
  refs=()
  for f in $(cd "$files" && find . -maxdepth 1 -type f -printf '%P\n' | sort); do
    echo "<Component Id=\"c_$(id "$f")\" Guid=\"*\" Win64=\"yes\"><File Id=\"f_$(id "$f")\" KeyPath=\"yes\" Source=\"files/$f\" /></Component>"
    refs+=("c_$(id "$f")")
  done
  for d in $(cd "$files" && find . -mindepth 1 -maxdepth 1 -type d -printf '%P\n' | sort); do
    echo "<Directory Id=\"d_$(id "$d")\" Name=\"$d\">"
    for f in $(cd "$files/$d" && find . -maxdepth 1 -type f -printf '%P\n' | sort); do
      echo "<Component Id=\"c_$(id "$d/$f")\" Guid=\"*\" Win64=\"yes\"><File Id=\"f_$(id "$d/$f")\" KeyPath=\"yes\" Source=\"files/$d/$f\" /></Component>"
      refs+=("c_$(id "$d/$f")")
    done
    echo '</Directory>'
  done
  echo '</DirectoryRef>'
  echo '<ComponentGroup Id="ProgramFiles">'
  for r in "${refs[@]}"; do echo "<ComponentRef Id=\"$r\" />"; done
  echo '</ComponentGroup>'
  echo '</Fragment></Wix>'
} > "$work/files.wxs"
# wixl takes the files' paths relative to the folder it runs in.
cp packaging/windows/vorlanix-monitoring.wxs "$work/"
(cd "$work" && wixl -a x64 -D Version="$version.0" -D IconFile=station.ico -o "$msi" vorlanix-monitoring.wxs files.wxs)

printf '%s\n' \
  'MsiLockPermissionsEx	LockObject	Table	SDDLText	Condition' \
  's72	s72	s32	s255	S255' \
  'MsiLockPermissionsEx	MsiLockPermissionsEx' \
  'ProgramDirRights	PROGRAMDIR	CreateFolder	D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)	' \
  'DataDirRights	DATADIR	CreateFolder	D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)	' \
  > "$work/MsiLockPermissionsEx.idt"
(cd "$work" && msibuild "$msi" -i MsiLockPermissionsEx.idt)
# Permanent components (wixl has no attribute for it): an uninstall leaves the ProgramData folders
# and everything the station wrote there. 16 permanent + 256 64-bit.
msibuild "$msi" -q "UPDATE \`Component\` SET \`Attributes\` = 272 WHERE \`Component\` = 'ProgramDir' OR \`Component\` = 'DataDir'"

bash scripts/windows/check-package.sh "$msi"
echo "$msi ($(du -h "$msi" | cut -f1))"
