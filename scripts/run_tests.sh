#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install_deps.sh"
"$root/scripts/build.sh"
build=${OVRA_BUILD_DIR:-$root/build}
cd "$build"
ctest --output-on-failure -j "${OVRA_JOBS:-$(nproc)}" --timeout 300
