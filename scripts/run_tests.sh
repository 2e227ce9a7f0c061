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
ctest --output-on-failure -j "${OVRA_JOBS:-$(nproc)}" --timeout 300
