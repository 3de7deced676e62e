#!/usr/bin/env bash
# The include-direction check on small trees of its own: a tree that keeps the rules passes, and
# each kind of bad include planted in a copy of it makes the check fail and name the file and line.
#   check_includes_test.sh PATH_TO_check-includes.sh
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A tree that keeps every rule, with the includes each folder may have.
clean=$work/clean
mkdir -p "$clean"/{runtime/ui,runtime/kits,link,ui,monitor,recording,app,tests/app,bench,fuzz,tools/sim,build-asan,demo}
printf '#include "runtime/ui/userint.h"\n#include <QWidget>\n#include <QtCore/QString>\n' >"$clean/runtime/ui/panels.cpp"
printf '#include "runtime/kits/inifile.h"\n#include <qglobal.h>\n' >"$clean/runtime/kits/inifile.cpp"
printf '#include "link/frame.h"\n#include "runtime/serial/rs232.h"\n#include <cstdint>\n' >"$clean/link/slots.cpp"
printf '#pragma once\n#include "runtime/tcp/tcpsupp.h"\n' >"$clean/link/slots.h"
printf '#include "ui/ids.h"\n#include "runtime/ui/userint.h"\n' >"$clean/ui/panelset.cpp"
printf '#include "link/slots.h"\n#include "ui/panelset.h"\n#include "config/configuration.h"\n' >"$clean/monitor/acquisition.cpp"
printf '#include "monitor/acquisition.h"\n// #include <QApplication> is not needed here\n' >"$clean/app/startup.cpp"
printf '#include "config/config_model.h"\n#include "recording/recording.h"\n' >"$clean/recording/rows.cpp"
# Tests, benchmarks and fuzz targets look at the run-time's Qt widgets.
printf '#include <QApplication>\n#include <QTest>\n#include "ui/ids.h"\n' >"$clean/tests/app/window_test.cpp"
printf '#include <QImage>\n' >"$clean/bench/stripchart_bench.cpp"
printf '#include <QByteArray>\n' >"$clean/fuzz/ini_read_fuzz.cpp"
printf '#include "tools/sim/config.h"\n#include <pty.h>\n' >"$clean/tools/sim/main.cpp"
# Generated folders are not the station's sources.
printf '#include <QObject>\n' >"$clean/build-asan/moc_panels.cpp"
printf '#include <QObject>\n' >"$clean/demo/x.h"

out=$(bash "$check" "$clean" 2>&1)
rc=$?
[ "$rc" -eq 0 ] || fail "the clean tree fails (exit $rc): $out"
[ -z "$out" ] || fail "the clean tree prints something: $out"

# planted FILE LINE_TEXT: a copy of the clean tree with LINE_TEXT added as the third line of FILE
# (after two lines that keep the rules) must fail and name FILE:3.
planted() {
  local file=$1 text=$2
  local tree=$work/planted
  rm -rf "$tree"
  cp -r "$clean" "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  printf '// a file of the station\n#include <string>\n%s\n' "$text" >"$tree/$file"
  local out rc
  out=$(bash "$check" "$tree" 2>&1)
  rc=$?
  if [ "$rc" -eq 0 ]; then
    fail "'$text' in $file passes the check"
    return
  fi
  grep -q "^$file:3: " <<<"$out" || fail "'$text' in $file: the output does not name $file:3: $out"
  [ "$(wc -l <<<"$out")" -eq 1 ] || fail "'$text' in $file: more than the one violation reported: $out"
}

planted runtime/kits/report.cpp '#include "ui/panelset.h"'
planted runtime/ui/panels.cpp '#include "app/startup.h"'
planted runtime/files/files.h '  #  include <link/frame.h>'
planted runtime/core/eventloop.cpp '#include "printing/printing.h"'
planted link/exchange.cpp '#include "ui/ids.h"'
planted link/receive.cpp '#include "monitor/acquisition.h"'
planted link/frame.h '#include "config/configuration.h"'
planted link/slots.cpp '#include "recording/recording.h"'
planted link/slots.cpp '#include "access/access.h"'
planted link/exchange.cpp '#include "runtime/ui/userint.h"'
planted link/receive.h '#include <runtime/ui/uitest.h>'
planted recording/rows.cpp '#include "config/configuration.h"'
planted recording/output_files.cpp '#include <config/config_model.hpp>'
planted monitor/evaluation.cpp '#include <QLineEdit>'
planted ui/ids.h '#include <QtWidgets/QWidget>'
planted app/startup.cpp '#include <qglobal.h>'
planted config/config_file.cpp '#include <QString>'
planted tools/sim/main.cpp '#include <QCoreApplication>'
planted newfolder/thing.cpp '#include <QTimer>'

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all cases pass"
