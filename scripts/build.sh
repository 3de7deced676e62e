#!/usr/bin/env bash
# build.sh [release|asan]: configures and builds into build-<type>/.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
case "$kind" in
  release) dir=build-release; type=RelWithDebInfo; extra=(-DSTATION_TESTS=OFF) ;;
  asan) dir=build-asan; type=Asan; extra=(-DSTATION_TESTS=ON -DSTATION_BENCH=OFF) ;;
  *) echo "usage: build.sh [release|asan]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DSTATION_WERROR=ON "${extra[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
