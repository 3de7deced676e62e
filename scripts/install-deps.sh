#!/usr/bin/env bash
# Installs the Debian 12 packages the station needs to build, run, test and package, when they are
# missing. When everything is there it prints nothing and calls no package tool beyond one
# dpkg-query, so the scripts that start with it cost nothing the second time.
set -euo pipefail

# Package and why; every name is a real package (not a virtual one, which dpkg never reports as
# installed and would be "installed" again at every run).
needs=(
  "build-essential:C++ compiler and make"
  "cmake:build configuration and the Debian package (CPack)"
  "ninja-build:the build tool of the project's scripts"
  "pkg-config:finding libsodium"
  "qt6-base-dev:Qt 6 widgets and printing"
  "qt6-serialport-dev:Qt 6 serial ports"
  "libsodium-dev:password hashing"
  "libmosquitto-dev:the plant feed's MQTT client"
  "mosquitto:a real MQTT broker for the plant feed's tests and benchmark"
  "mosquitto-clients:mosquitto_passwd for the feed's tests, mosquitto_sub to watch a feed"
  "openssl:the certificates of the plant feed's TLS test"
  "libgtest-dev:the test suites"
  "libbenchmark-dev:the benchmarks"
  "clang:the fuzz targets"
  "clang-format:the format check of the test command"
  "xvfb:running the station on a virtual display"
  "xauth:running the station on a virtual display"
  "poppler-utils:reading printed PDF reports in tests"
  "fonts-dejavu-core:a font for printing on machines that have none"
  "fonts-liberation2:a face with Arial's measures, the printed reports' font"
  "dpkg-dev:package dependencies of the Debian package (dpkg-shlibdeps)"
  "file:package dependencies of the Debian package (CPack finds the programs with it)"
)

source "$(dirname "$0")/missing-packages.sh"
missing_packages "${needs[@]}"
[ ${#missing[@]} -eq 0 ] && exit 0

echo "These Debian packages are missing:"
for n in "${missing[@]}"; do printf '  %-20s %s\n' "${n%%:*}" "${n#*:}"; done
pkgs=()
for n in "${missing[@]}"; do pkgs+=("${n%%:*}"); done
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
  echo "Installing them with apt-get needs root rights: sudo asks for your password."
else
  echo "Installing them with apt-get."
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${pkgs[@]}"
