#!/usr/bin/env bash
# Builds everything with sanitizers and runs the whole test suite under them, each kind in a
# build folder of its own: build-asan (AddressSanitizer and UndefinedBehaviorSanitizer) and
# build-tsan (ThreadSanitizer). A sanitizer report ends the program that made it, so it fails
# that test. Not part of CI: the builds are full builds and the runs are slow.
#
#   bash scripts/run_sanitizers.sh          # both kinds
#   bash scripts/run_sanitizers.sh tsan     # one kind
#
# OVRA_JOBS limits the build and test jobs (default: all processors). The build type is
# RelWithDebInfo, optimised with line information for the reports; OVRA_BUILD_TYPE chooses
# another.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${OVRA_JOBS:-$(nproc)}
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(asan tsan)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan_suppressions.txt}

failed=()
for kind in "${kinds[@]}"; do
  case "$kind" in
    asan) sanitize=address,undefined ;;
    tsan) sanitize=thread ;;
    *) echo "run_sanitizers: unknown kind '$kind' (asan or tsan)" >&2; exit 2 ;;
  esac
  build=$root/build-$kind
  echo "run_sanitizers: $kind in $build"
  OVRA_BUILD_DIR=$build OVRA_BUILD_TYPE=${OVRA_BUILD_TYPE:-RelWithDebInfo} OVRA_JOBS=$jobs \
    "$root/scripts/build.sh" -DOVRA_SANITIZE="$sanitize"
  if ! (cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 900); then
    failed+=("$kind")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "run_sanitizers: failures under ${failed[*]}" >&2
  exit 1
fi
echo "run_sanitizers: clean"
