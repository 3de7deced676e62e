#!/usr/bin/env bash
# check-includes.sh [ROOT]: checks that the sources keep the house's include directions.
#
#   1. runtime/ is the platform under the station: it includes nothing of the station (no "link/",
#      "ui/", "monitor/", "config/", "recording/", "access/", "printing/" or "app/" header).
#   2. link/ is the protocol layer: it knows no panels and none of its callers (no "ui/",
#      "monitor/", "config/", "recording/", "access/", "printing/" or "app/" header, and none of
#      the run-time's user interface, "runtime/ui/"); the callers show what the link operations
#      return. Its library does not link the user interface either, so the build refuses a panel
#      call that an include from elsewhere would let through.
#   3. recording/ lies below the configuration's panels and menus: of config/ it includes only the
#      configuration's plain values and the working configuration ("config/config_model.h"), so it
#      cannot read a pop-up's controls through the configuration's panel functions.
#   4. Qt headers (<QWidget>, <QtCore/...>, <qglobal.h>, ...) only in runtime/: the station calls
#      the run-time's operations. Exempt from this rule are tests/, bench/ and fuzz/, which test and
#      measure the run-time itself and look at its widgets, and packaging/, whose helper program
#      is not part of the station. Every other folder is checked, so a new folder of the station
#      falls under the rule by itself; build*/ and demo/ hold generated files and are skipped.
#
# Includes are written from the repository root ("link/frame.h"), as the build's include path is.
# ROOT is the repository (default: the one this script lies in). Prints every violation as
# FILE:LINE: followed by the include and the rule, and exits 1 when there is one, 0 otherwise.
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

sources=(--include='*.cpp' --include='*.cc' --include='*.c' --include='*.h' --include='*.hpp')
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*'
found=0

# check FOLDER... -- PATTERN RULE [ALLOWED]: every include of the folders that matches PATTERN is a
# violation, unless it also matches ALLOWED.
check() {
  local folders=()
  while [ "$1" != "--" ]; do
    [ -d "$1" ] && folders+=("$1")
    shift
  done
  local pattern=$2 rule=$3 allowed=${4:-}
  [ "${#folders[@]}" -gt 0 ] || return 0
  local hits
  hits=$(grep -rnE "${sources[@]}" "$include$pattern" "${folders[@]}" || true)
  if [ -n "$allowed" ] && [ -n "$hits" ]; then
    hits=$(grep -vE "^[^:]*:[0-9]+:${include#^}$allowed" <<<"$hits" || true)
  fi
  [ -n "$hits" ] || return 0
  found=1
  while IFS= read -r hit; do
    # FILE:LINE:TEXT -> FILE:LINE: TEXT (RULE)
    local where=${hit%%:*} rest=${hit#*:}
    local line=${rest%%:*} text=${rest#*:}
    text=$(sed -E 's/^[[:space:]]+//' <<<"$text")
    echo "$where:$line: $text  ($rule)"
  done <<<"$hits"
}

station='(link|ui|monitor|config|recording|access|printing|app)/'
check runtime -- "[\"<]$station" "the run-time includes nothing of the station"
check link -- "[\"<](runtime/ui|ui|monitor|config|recording|access|printing|app)/" \
  "the link layer includes no panels and none of its callers"

check recording -- '["<]config/' "recording reads the configuration through config/config_model.h only" \
  '["<]config/config_model\.h[">]'

qt_exempt=' runtime tests bench fuzz packaging '
qt_folders=()
for dir in */; do
  dir=${dir%/}
  case "$dir" in build* | demo) continue ;; esac
  [[ "$qt_exempt" == *" $dir "* ]] && continue
  qt_folders+=("$dir")
done
check "${qt_folders[@]}" -- '<(Q[A-Za-z0-9_]*|Qt[A-Za-z0-9]*/[^>]*|q[a-z0-9_]*\.h)>' \
  "no Qt header outside the run-time"

exit "$found"
