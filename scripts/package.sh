#!/usr/bin/env bash
# package.sh [--check]: installs what is missing, builds the release configuration and makes the
# station's Debian package build-release/vorlanix-monitoring_<version>_<arch>.deb with CPack.
# --check then checks the package as CI does (packaging/check-package.sh): its files, its
# dependencies, and an unpacked station that starts and ends with exit code 0 when closed.
set -euo pipefail
cd "$(dirname "$0")/.."
check=no
case "${1:-}" in
  --check) check=yes ;;
  "") ;;
  *) echo "usage: package.sh [--check]" >&2; exit 2 ;;
esac
scripts/install-deps.sh
scripts/build.sh release
rm -f build-release/vorlanix-monitoring_*.deb
(cd build-release && cpack -G DEB >/dev/null)
deb=$(ls build-release/vorlanix-monitoring_*.deb)
echo "package: $deb"
if [ "$check" = yes ]; then packaging/check-package.sh "$deb"; fi
