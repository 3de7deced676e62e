#!/usr/bin/env bash
# Installs what is missing, checks the layout and the include directions of the sources, builds with
# AddressSanitizer and UndefinedBehaviorSanitizer, runs every test, and checks that the optimised
# build of the run command (with the benchmarks) compiles too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Before the build: a wrong layout or include direction is reported in seconds, not after the compile.
scripts/check-format.sh
scripts/check-includes.sh
scripts/build.sh asan
scripts/build.sh release
cd build-asan
ctest --output-on-failure -j "$(nproc)" --timeout 300
