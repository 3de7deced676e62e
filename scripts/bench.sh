#!/usr/bin/env bash
# Builds the release configuration and runs the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
b=build-release/bench
"$b/bench_crc8" --benchmark_min_time=0.2
"$b/stripchart/bench_stripchart" --benchmark_min_time=0.2
"$b/exchange/bench_exchange" 2000
"$b/review/bench_review"
"$b/review/bench_summary"
"$b/run/bench_run"
"$b/run/bench_feed_floor" 4
