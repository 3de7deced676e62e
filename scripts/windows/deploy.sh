#!/usr/bin/env bash
# deploy.sh PREFIX BUILD [FOLDER...]: puts what a Windows program of the build needs beside it:
# the DLLs of the prefix (Qt, libsodium, OpenSSL, libmosquitto), the compiler's run-time DLLs and
# Qt's plugin folders (the platform, the style, the image formats). Without FOLDER arguments every
# folder of BUILD that holds an .exe gets them, so each program starts from its own folder as it
# would on Windows. Files are hard links where the file system allows, copies elsewhere; a file
# already there and up to date is left alone, so a second run costs nothing.
set -euo pipefail
prefix=$1
build=$2
shift 2

dlls=("$prefix"/qt6/bin/Qt6*.dll "$prefix"/bin/*.dll)
for f in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  p=$(x86_64-w64-mingw32-g++-posix -print-file-name="$f")
  [ -f "$p" ] || {
    echo "deploy.sh: the compiler's $f was not found" >&2
    exit 1
  }
  dlls+=("$p")
done
plugins=(platforms/qwindows.dll platforms/qoffscreen.dll platforms/qminimal.dll
  styles/qwindowsvistastyle.dll imageformats/qico.dll imageformats/qjpeg.dll imageformats/qgif.dll)

# ln when possible (same file system), cp otherwise; -f replaces what an older prefix left.
put() {
  local from=$1 to=$2
  if [ "$to" -ef "$from" ] || [ "$to" -nt "$from" ]; then return 0; fi
  ln -f "$from" "$to" 2> /dev/null || cp -f "$from" "$to"
}

folders=("$@")
if [ ${#folders[@]} -eq 0 ]; then
  mapfile -t folders < <(find "$build" -name '*.exe' -not -path '*/CMakeFiles/*' -printf '%h\n' | sort -u)
fi
for d in "${folders[@]}"; do
  for f in "${dlls[@]}"; do put "$f" "$d/${f##*/}"; done
  for p in "${plugins[@]}"; do
    mkdir -p "$d/${p%/*}"
    put "$prefix/qt6/plugins/$p" "$d/$p"
  done
done
