#!/usr/bin/env bash
# fuzz-ini.sh [seconds]: builds the INI reader's libFuzzer target with clang and runs it for a
# bounded time (default 60 s). Findings land in build-fuzz/fuzz-findings/; the working corpus in
# build-fuzz/fuzz-corpus/ grows from the seeds in fuzz/corpus/ini/. FUZZ_BUILD_DIR overrides the
# build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
case "$seconds" in
  ''|*[!0-9]*) echo "usage: fuzz-ini.sh [seconds]" >&2; exit 2 ;;
esac
dir=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTATION_FUZZ=ON -DSTATION_WERROR=ON \
  -DSTATION_TESTS=OFF -DSTATION_BENCH=OFF >/dev/null
cmake --build "$dir" --target fuzz_ini_read
mkdir -p "$dir/fuzz-corpus" "$dir/fuzz-findings"
cp -n fuzz/corpus/ini/* "$dir/fuzz-corpus/" 2>/dev/null || true
# Lines of up to 100 000 bytes and more are part of what the reader must take.
"$dir/fuzz/fuzz_ini_read" -max_total_time="$seconds" -max_len=200000 -len_control=50 -rss_limit_mb=2048 \
  -timeout=20 -dict=fuzz/ini.dict -print_final_stats=1 -artifact_prefix="$dir/fuzz-findings/" "$dir/fuzz-corpus"
