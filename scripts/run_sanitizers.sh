#!/usr/bin/env bash
# Builds everything with sanitizers and runs the whole test suite under them, each kind in a
# build folder of its own: build-asan (AddressSanitizer and UndefinedBehaviorSanitizer) and
# build-tsan (ThreadSanitizer), both with GCC. The kind clang builds the library test programs
# (base/, communication/, rpc/) with Clang and AddressSanitizer and UndefinedBehaviorSanitizer
# into build-clang and runs them: Clang's checks differ from GCC's. A sanitizer report ends the
# program that made it, so it fails that test. Not part of CI: the builds are full builds and
# the runs are slow.
#
#   bash scripts/run_sanitizers.sh          # asan and tsan
#   bash scripts/run_sanitizers.sh tsan     # one kind
#   bash scripts/run_sanitizers.sh clang    # the libraries' tests built with Clang
#
# OVRA_JOBS limits the build and test jobs (default: all processors). The build type is
# RelWithDebInfo, optimised with line information for the reports; OVRA_BUILD_TYPE chooses
# another.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: run_sanitizers.sh [asan|tsan|clang]..."
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(asan tsan)
# Every kind is checked before anything is installed or built.
for kind in "${kinds[@]}"; do
  case "$kind" in
    asan | tsan | clang) ;;
    *) echo "run_sanitizers: unknown kind '$kind'; $usage" >&2; exit 2 ;;
  esac
done
# What the test programs, the tests and the Clang kind need: the set the test command installs.
"$root/scripts/install_deps.sh"
jobs=${OVRA_JOBS:-$(nproc)}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Clang's UndefinedBehaviorSanitizer checks what GCC's does not, in the dependencies too: the
# clang kind takes the fuzz build's suppressions (a default only, as above).
clang_ubsan_options=${UBSAN_OPTIONS}
[ "$clang_ubsan_options" != "print_stacktrace=1:halt_on_error=1" ] ||
  clang_ubsan_options+=":suppressions=$root/fuzz/ubsan_suppressions.txt"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan_suppressions.txt}

# The test programs of the three libraries.
library_tests=(base_archive_test base_config_test base_datetime_test base_fields_test
  base_files_test base_http_test base_log_test base_process_test base_records_test
  base_recordset_test base_serialization_test base_text_test base_values_test funclist_test
  base_exit_beside_fork_test
  communication_async_http_test communication_client_test rpc_test)

failed=()
for kind in "${kinds[@]}"; do
  compilers=() targets="" tests=() ubsan=$UBSAN_OPTIONS
  case "$kind" in
    asan) sanitize=address,undefined ;;
    tsan) sanitize=thread ;;
    clang)
      sanitize=address,undefined
      compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
      targets=${library_tests[*]}
      tests=(-R "^($(IFS='|'; echo "${library_tests[*]}"))\$")
      ubsan=$clang_ubsan_options
      ;;
  esac
  build=$root/build-$kind
  echo "run_sanitizers: $kind in $build"
  OVRA_BUILD_DIR=$build OVRA_BUILD_TYPE=${OVRA_BUILD_TYPE:-RelWithDebInfo} OVRA_JOBS=$jobs \
    OVRA_BUILD_TARGETS=$targets "$root/scripts/build.sh" -DOVRA_SANITIZE="$sanitize" \
    "${compilers[@]}"
  if ! (cd "$build" && UBSAN_OPTIONS=$ubsan ctest --output-on-failure -j "$jobs" --timeout 900 "${tests[@]}"); then
    failed+=("$kind")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "run_sanitizers: failures under ${failed[*]}" >&2
  exit 1
fi
echo "run_sanitizers: clean"
