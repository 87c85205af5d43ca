#!/bin/sh
# Installs the Debian packages that building, testing, measuring and packaging
# Kestrova need, when any of them is missing. Safe to run again. Nothing is installed
# with KESTROVA_NO_INSTALL=1, nor on a system without dpkg: there the tools are
# expected in place (CMake says which one it misses).
set -eu

# clang and its compiler runtime (libFuzzer, the sanitizers) build the fuzz targets;
# dpkg-dev and lintian make and check the Debian package. GNU screen, the locales and
# tic judge the terminal back end in charsets other than UTF-8 and on a terminal
# description made for a test; ncurses-term holds the descriptions the benchmark of the
# terminal's bytes measures beyond the common ones (xterm-direct). clang-format checks
# the layout of the code. acl and attr (setfacl, getfacl, setfattr) let the tests give
# files ACLs and attributes.
packages="g++ cmake make libgtest-dev libbenchmark-dev libncurses-dev tmux dialog clang libclang-rt-14-dev
clang-format dpkg-dev lintian screen locales ncurses-bin ncurses-term acl attr"

if [ "${KESTROVA_NO_INSTALL:-0}" = 1 ]; then exit 0; fi
if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps: no dpkg here; nothing installed (set KESTROVA_NO_INSTALL=1 to say so)" >&2
  exit 0
fi
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi

# The locales the terminal tests run in, generated where they are missing.
generate_locales() {
  locale -a 2>/dev/null | grep -qi '^en_US\.iso88591$' && locale -a | grep -qi '^en_US\.utf8$' && return 0
  for entry in "en_US ISO-8859-1" "en_US.UTF-8 UTF-8"; do
    grep -qx "$entry" /etc/locale.gen 2>/dev/null || echo "$entry" | $sudo tee -a /etc/locale.gen >/dev/null
  done
  $sudo locale-gen >/dev/null
}

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
fi
generate_locales
