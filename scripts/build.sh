#!/usr/bin/env bash
# Configures and builds everything into ./build (or $OVRA_BUILD_DIR); with OVRA_BUILD_TARGETS
# (names separated by spaces) only those targets and what they depend on. OVRA_TESTS=OFF
# configures no test programs and benchmarks, so their packages need not be installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OVRA_BUILD_DIR:-$root/build}
jobs=${OVRA_JOBS:-$(nproc)}
# ccache (when present) shares results between clones in other folders, and accepts the
# precompiled headers of the test programs.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
# The test programs and the libraries compile their files in unity batches (OVRA_UNITY_TESTS,
# OVRA_UNITY_LIBS): most of a file's compile time goes to parsing and optimising the same
# headers again.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${OVRA_BUILD_TYPE:-Release} \
  -DOVRA_TESTS=${OVRA_TESTS:-ON} -DOVRA_UNITY_TESTS=ON -DOVRA_UNITY_LIBS=ON "$@" >/dev/null
targets=()
for t in ${OVRA_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j "$jobs" "${targets[@]}"
