#!/bin/sh
# Installs the Debian packages that building, testing, measuring and packaging
# Kestrova need, only those that are missing, after saying which and what for; where
# nothing is missing nothing is run as root. Safe to run again. Nothing is installed
# with KESTROVA_NO_INSTALL=1, nor on a system without dpkg: there the tools are
# expected in place (CMake says which one it misses).
set -eu

# Each package the project needs, and what for.
needs() {
  cat <<EOF
g++ to build
cmake to build
make to build
libgtest-dev to build the tests
libbenchmark-dev to build the benchmarks
libncurses-dev for the terminal back end
tmux to run the tests on a real terminal
dialog for the benchmark that measures it beside Kestrova
clang to build the fuzz targets
clang-format to check the layout of the code
dpkg-dev to make the Debian package
lintian to check the Debian package
screen to test the terminal back end in charsets other than UTF-8
locales to test the terminal back end in charsets other than UTF-8
ncurses-bin for tic, which compiles a terminal description for a test
ncurses-term for the terminal descriptions the terminal's benchmark measures (xterm-direct)
acl to give files ACLs in the tests
attr to give files extended attributes in the tests
EOF
}

# clang's compiler runtime (libFuzzer, the sanitizers) of the installed clang's major
# version; nothing while clang is not installed.
runtime_need() {
  command -v clang >/dev/null 2>&1 || return 0
  major=$(clang -dumpversion | cut -d. -f1)
  echo "libclang-rt-$major-dev for the fuzz targets and sanitizers of clang $major"
}

if [ "${KESTROVA_NO_INSTALL:-0}" = 1 ]; then exit 0; fi
if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps: no dpkg here; nothing installed (set KESTROVA_NO_INSTALL=1 to say so)" >&2
  exit 0
fi
if [ "$(id -u)" -eq 0 ]; then sudo=""; as="as root"; else sudo="sudo"; as="with sudo"; fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# Installs those of the packages listed on standard input ("package what for") that
# are missing, after listing them with what each is for.
install_missing() {
  missing=""
  reasons=""
  while read -r package what; do
    [ -n "$package" ] || continue
    installed "$package" && continue
    missing="$missing $package"
    reasons="$reasons  $package: $what
"
  done
  [ -n "$missing" ] || return 0
  printf 'install-deps: missing, and installed now with apt-get (%s):\n%s' "$as" "$reasons"
  $sudo apt-get update -qq </dev/null
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing </dev/null
}

# The locales the terminal tests run in, generated where they are missing.
generate_locales() {
  locale -a 2>/dev/null | grep -qi '^en_US\.iso88591$' && locale -a | grep -qi '^en_US\.utf8$' && return 0
  echo "install-deps: the locales en_US.ISO-8859-1 and en_US.UTF-8, in which the terminal tests run, are missing;" \
    "generated now with locale-gen ($as)"
  for entry in "en_US ISO-8859-1" "en_US.UTF-8 UTF-8"; do
    grep -qx "$entry" /etc/locale.gen 2>/dev/null || echo "$entry" | $sudo tee -a /etc/locale.gen >/dev/null
  done
  $sudo locale-gen >/dev/null
}

{
  needs
  runtime_need
} | install_missing
# Where clang itself was missing, the runtime of the version just installed.
runtime_need | install_missing
generate_locales
