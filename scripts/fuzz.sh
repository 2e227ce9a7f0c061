#!/usr/bin/env bash
# Builds the whole project with Clang (AddressSanitizer and UndefinedBehaviorSanitizer) into
# build-fuzz: the libraries, programs and tests, which keeps the code building with Clang as
# well as with GCC, and the libFuzzer targets of fuzz/. Then runs each target for SECONDS
# seconds on its seed corpus fuzz/corpus/<name>/, several targets at a time. Inputs the fuzzer
# finds new go to build-fuzz/corpus/<name>/, the findings of the last run to
# build-fuzz/artifacts/<name>/ (crash-*, timeout-*, oom-*) with its log beside them
# (build-fuzz/artifacts/<name>.log).
#
#   bash scripts/fuzz.sh 60                  # every target, a minute each
#   bash scripts/fuzz.sh 600 ini json_text   # the named targets only
#
# OVRA_JOBS limits the build jobs (default: all processors). OVRA_FUZZ_PARALLEL is how many
# targets run at once (default: half the processors, at least one); each has its own log,
# corpus, artifacts and temporary folder. OVRA_FUZZ_KEEP_GOING=1 goes on after a crash, a
# time-out or running out of memory (libFuzzer's fork mode), so that one run collects several
# findings. Exits 1 when a target found something.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: fuzz.sh SECONDS [TARGET...]"
refuse() {
  echo "fuzz: $1; $usage" >&2
  exit 2
}
# Every argument is checked before anything is installed or built. SECONDS is a whole number
# of seconds: libFuzzer reads "10m" as 10, and a word as 0, which never stops.
[ $# -gt 0 ] || refuse "no SECONDS given"
seconds=$1
shift
[[ $seconds =~ ^[1-9][0-9]{0,8}$ ]] || refuse "'$seconds' is no whole number of seconds"
# The targets are those with a seed corpus, fuzz/corpus/<name>/ (the default: all of them).
known=()
for folder in "$root"/fuzz/corpus/*/; do known+=("$(basename "$folder")"); done
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${known[@]}")
declare -A is_known=() named=()
for target in "${known[@]}"; do is_known[$target]=1; done
for target in "${targets[@]}"; do
  [ -n "$target" ] && [ -n "${is_known[$target]:-}" ] ||
    refuse "no target '$target' (fuzz/corpus/ names them)"
  # Two runs of one target would share its corpus, artifacts and temporary folder.
  [ -z "${named[$target]:-}" ] || refuse "target '$target' named twice"
  named[$target]=1
done
# Clang, its libFuzzer and sanitizer runtimes, and what the whole build needs: the set the test
# command installs.
"$root/scripts/install_deps.sh"
build=${OVRA_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${OVRA_JOBS:-$(nproc)}
parallel=${OVRA_FUZZ_PARALLEL:-$(($(nproc) / 2))}
[ "$parallel" -ge 1 ] 2>/dev/null || parallel=1

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
# -O1 with line tables: quick to build, fast enough to fuzz, and the reports name lines.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Fuzz \
  -DCMAKE_CXX_FLAGS_FUZZ="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_FUZZ="-O1 -gline-tables-only" \
  -DOVRA_FUZZ=ON -DOVRA_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$root/fuzz/ubsan_suppressions.txt}
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
if [ "${OVRA_FUZZ_KEEP_GOING:-0}" = 1 ]; then
  options+=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi

# A seed corpus without its target in fuzz/CMakeLists.txt.
for target in "${targets[@]}"; do
  [ -x "$build/bin/fuzz_$target" ] || { echo "fuzz: no target '$target' was built" >&2; exit 2; }
done

# One target's run, in the background: its exit status goes to artifacts/<name>.status.
fuzz_one() {
  local target=$1
  local artifacts=$build/artifacts/$target log=$build/artifacts/$target.log
  mkdir -p "$build/corpus/$target" "$artifacts"
  rm -f "$artifacts"/* "$build/artifacts/$target.status"
  # The target's private folders: a crashing run leaves its folder behind, and a target
  # running beside it must not lose its own.
  local tmp=$build/tmp/$target
  rm -rf "$tmp" && mkdir -p "$tmp"
  echo "fuzz: $target for ${seconds}s (log: $log)"
  TMPDIR=$tmp "$build/bin/fuzz_$target" "${options[@]}" -artifact_prefix="$artifacts/" \
    "$build/corpus/$target" "$root/fuzz/corpus/$target" >"$log" 2>&1 &
  local pid=$! status=0
  # Stopped with the script (which stops this shell): the fuzzer goes too.
  trap 'kill "$pid" 2>/dev/null; exit 143' TERM
  wait "$pid" || status=$?
  echo "$status" >"$build/artifacts/$target.status"
  echo "fuzz: $target ended with status $status"
}

trap 'kill $(jobs -p) 2>/dev/null; exit 130' INT TERM
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait

found=()
for target in "${targets[@]}"; do
  status=$(cat "$build/artifacts/$target.status" 2>/dev/null || echo missing)
  if compgen -G "$build/artifacts/$target/*" >/dev/null; then
    echo "fuzz: $target found: $(ls "$build/artifacts/$target" | tr '\n' ' ')"
    found+=("$target")
  elif [ "$status" != 0 ]; then
    found+=("$target")
  fi
done

if [ ${#found[@]} -gt 0 ]; then
  echo "fuzz: findings in ${found[*]}" >&2
  exit 1
fi
echo "fuzz: clean"
