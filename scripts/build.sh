#!/usr/bin/env bash
# Configures and builds everything into ./build (or $OVRA_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OVRA_BUILD_DIR:-$root/build}
jobs=${OVRA_JOBS:-$(nproc)}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${OVRA_BUILD_TYPE:-Release} "$@" >/dev/null
cmake --build "$build" -j "$jobs"
