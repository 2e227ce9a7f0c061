#!/usr/bin/env bash
# Installs what is missing, builds the installer and runs its main job.
#
# Without arguments: a demonstration against a local update server in a private network (as
# root): an update check, then a portable install of a demo application; prints each step's
# exit code and where its logs are, and ends with 0 when every step ended as expected below.
# With arguments: the built installer, run with them as given.
set -euo pipefail

# The exit code each demonstration step is expected to end with: the update check answers 42
# (the server has a newer version), the portable install 0.
EXPECTED_CHECK_UPDATE=42
EXPECTED_PORTABLE=0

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
if [ $# -gt 0 ]; then
  exec "$build/bin/KvetAdminInstaller_linux" "$@"
fi
exec python3 "$root/tests/e2e/demo.py" "$build" \
  --expect "CHECK_UPDATE=$EXPECTED_CHECK_UPDATE" --expect "PORTABLE=$EXPECTED_PORTABLE"
