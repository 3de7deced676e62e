#!/usr/bin/env bash
# fuzz-frames.sh [seconds]: builds the frame reader's libFuzzer target with clang and runs it for a
# bounded time (default 60 s). Findings land in build-fuzz/frames-findings/; the working corpus in
# build-fuzz/frames-corpus/ grows from the seeds in fuzz/corpus/frames/. FUZZ_BUILD_DIR overrides the
# build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
case "$seconds" in
  ''|*[!0-9]*) echo "usage: fuzz-frames.sh [seconds]" >&2; exit 2 ;;
esac
dir=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTATION_FUZZ=ON -DSTATION_WERROR=ON \
  -DSTATION_TESTS=OFF -DSTATION_BENCH=OFF >/dev/null
cmake --build "$dir" --target fuzz_frame_reader
mkdir -p "$dir/frames-corpus" "$dir/frames-findings"
cp -n fuzz/corpus/frames/* "$dir/frames-corpus/" 2>/dev/null || true
"$dir/fuzz/fuzz_frame_reader" -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 -timeout=20 \
  -print_final_stats=1 -artifact_prefix="$dir/frames-findings/" "$dir/frames-corpus"
