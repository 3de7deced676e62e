#!/usr/bin/env bash
# fuzz-ini.sh [seconds]: fuzzes the INI reader for a bounded time (default 60 s); see fuzz-run.sh.
# Lines of up to 100 000 bytes and more are part of what the reader must take.
set -euo pipefail
exec "$(dirname "$0")/fuzz-run.sh" fuzz_ini_read ini "${1:-60}" -max_len=200000 -len_control=50 \
  -dict=fuzz/ini.dict
