#!/usr/bin/env bash
# fuzz-run.sh TARGET CORPUS SECONDS [LIBFUZZER-OPTION ...]: builds one libFuzzer target of fuzz/ with
# clang and runs it for SECONDS. Findings land in build-fuzz/CORPUS-findings/; the working corpus in
# build-fuzz/CORPUS-corpus/ grows from the seeds in fuzz/corpus/CORPUS/. FUZZ_BUILD_DIR overrides
# the build directory. Called by fuzz-ini.sh and fuzz-frames.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1 corpus=$2 seconds=$3
shift 3
case "$seconds" in
  ''|*[!0-9]*) echo "usage: fuzz-run.sh TARGET CORPUS SECONDS [OPTION ...]" >&2; exit 2 ;;
esac
dir=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTATION_FUZZ=ON \
  -DSTATION_WERROR=ON -DSTATION_TESTS=OFF -DSTATION_BENCH=OFF >/dev/null
cmake --build "$dir" --target "$target"
mkdir -p "$dir/$corpus-corpus" "$dir/$corpus-findings"
cp -n "fuzz/corpus/$corpus"/* "$dir/$corpus-corpus/" 2>/dev/null || true
"$dir/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
  -artifact_prefix="$dir/$corpus-findings/" "$@" "$dir/$corpus-corpus"
