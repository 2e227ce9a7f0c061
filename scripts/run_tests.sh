#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
# No arguments: options for ctest go to ctest itself, run in the build folder.
[ $# -eq 0 ] || { echo "run_tests: no arguments; usage: run_tests.sh" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install_deps.sh"
"$root/scripts/build.sh"
build=${OVRA_BUILD_DIR:-$root/build}
cd "$build"
# Twice as many tests at once as jobs: most end-to-end tests wait on the programs they start more
# than they compute, and those that compute claim two each (the PROCESSORS of their tests).
jobs=${OVRA_JOBS:-$(nproc)}
ctest --output-on-failure -j $((2 * jobs)) --timeout 300
