#!/usr/bin/env bash
# fuzz-frames.sh [seconds]: fuzzes the frame reader of the sensor links for a bounded time (default
# 60 s); see fuzz-run.sh.
set -euo pipefail
exec "$(dirname "$0")/fuzz-run.sh" fuzz_frame_reader frames "${1:-60}" -max_len=8192
