#!/usr/bin/env bash
# Installs what is missing, builds the station and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
# --demo: eight simulated sensors and a station in demo/ of its own (scripts/demo.sh).
if [ "${1:-}" = "--demo" ]; then exec scripts/demo.sh; fi
scripts/install-deps.sh
scripts/build.sh release
exec build-release/app/VorlanixMonitoring "$@"
