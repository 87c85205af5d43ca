#!/bin/sh
# Installs the Debian packages that building, testing and measuring Kestrova need,
# when any of them is missing. Safe to run again.
set -eu

# clang and its compiler runtime (libFuzzer, the sanitizers) build the fuzz targets.
packages="g++ cmake make libgtest-dev libbenchmark-dev libncurses-dev tmux dialog clang libclang-rt-14-dev"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
