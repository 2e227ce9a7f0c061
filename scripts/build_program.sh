#!/usr/bin/env bash
# Installs what the program needs when it is missing and builds the installer and its
# libraries into ./build (or $OVRA_BUILD_DIR), for scripts/run_installer.sh and
# scripts/show_window.sh.
set -euo pipefail
[ $# -eq 0 ] || { echo "build_program: no arguments; usage: build_program.sh" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OVRA_BUILD_DIR:-$root/build}
# The program and the libraries it links are all the demonstration runs: the test programs,
# and the packages only they need, are left to the test command. A build folder the test
# command has configured keeps its test programs.
tests=OFF
if [ -f "$build/build.ninja" ] && ! grep -qx 'OVRA_TESTS:BOOL=OFF' "$build/CMakeCache.txt"; then
  tests=ON
fi
"$root/scripts/install_deps.sh" program
# A compiler cache that holds nothing yet, as on a machine's first build, only adds to every
# compile (about a fifth of this build's time); the build folder keeps what was built for
# the next run. CCACHE_DISABLE or CCACHE_NODISABLE set by the caller decides instead.
if [ -z "${CCACHE_DISABLE:-}${CCACHE_NODISABLE:-}" ] && command -v ccache >/dev/null &&
  [ "$(ccache --print-stats 2>/dev/null | awk '$1 == "files_in_cache" { print $2 }')" = 0 ]; then
  export CCACHE_DISABLE=1
fi
OVRA_TESTS=$tests OVRA_BUILD_TARGETS=KvetAdminInstaller_linux "$root/scripts/build.sh"
