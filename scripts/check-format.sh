#!/usr/bin/env bash
# check-format.sh [--fix]: checks that every C++ source of the repository follows .clang-format
# (prints each place that differs and exits 1), or with --fix rewrites them in place.
# The formatter is Debian's clang-format (version 14 on Debian 12); another version may lay out a
# few constructs differently, so the check is meant to run with the one the dependency step installs.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run -Werror "${files[@]}"
fi
