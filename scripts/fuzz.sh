#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, clang) and runs them.
#
#   fuzz.sh [replay]                      what the test command runs: each target
#       over every input of fuzz/corpus/<target>/ (the seeds and every input that
#       ever found a fault), then a fixed number of mutations from a fixed seed.
#       The same commit gives the same verdict on any machine, loaded or not.
#   fuzz.sh explore [seconds] [target...] looks for new faults: random seeds, a
#       time per target (default 300 s), new inputs kept in build/fuzz/explore/.
#       Run it before resolving work that touches a parser; fix each finding
#       and add its input to fuzz/corpus/<target>/.
#
# Any finding (a crash, a sanitizer report, a broken property, a leak, a
# time-out) fails the run; the input that caused it is kept in
# build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-replay}
case "$mode" in
  replay) ;;
  explore) seconds=${2:-300}; shift $(( $# < 2 ? $# : 2 )) ;;
  *) echo "usage: fuzz.sh [replay] | fuzz.sh explore [seconds] [target...]" >&2; exit 2 ;;
esac
all=(reply cp936 commatext ini numberscan contactbook workbook xlslayout xlsdiff backupfile version base64 soap mmspackage inboxreply)
targets=("${all[@]}")
[ "$mode" = explore ] && [ $# -gt 0 ] && targets=("$@")

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
findings=build/fuzz/findings
mkdir -p "$findings"
status=0
for target in "${targets[@]}"; do
  seeds=(fuzz/corpus/$target)
  [ -d "build/fuzz/fuzz/seeds/$target" ] && seeds+=("build/fuzz/fuzz/seeds/$target")
  common=(-rss_limit_mb=2048 -artifact_prefix="$findings/$target-" -print_final_stats=1)
  if [ "$mode" = replay ]; then
    # New inputs go to a scratch folder, never into the committed corpus. The
    # time-out is generous so that a slow machine is not taken for a hang.
    # The backup target inflates into megabyte buffers on every run, and the
    # .xls differential target starts two reading processes: fewer runs keep
    # them near the others' time.
    runs=20000
    [ "$target" = backupfile ] && runs=2000
    [ "$target" = xlsdiff ] && runs=500
    work=$(mktemp -d)
    echo "fuzz_$target: the corpus, then up to $runs runs in all from seed 1"
    args=(-seed=1 -runs=$runs -timeout=60 "${common[@]}" "$work" "${seeds[@]}")
  else
    work=build/fuzz/explore/$target
    mkdir -p "$work"
    echo "fuzz_$target: ${seconds}s exploring"
    args=(-max_total_time="$seconds" -timeout=10 "${common[@]}" "$work" "${seeds[@]}")
  fi
  if ! "build/fuzz/fuzz/fuzz_$target" "${args[@]}" >"$findings/$target.log" 2>&1; then
    echo "fuzz_$target found a fault:"
    tail -n 40 "$findings/$target.log"
    status=1
  else
    grep -E "^stat::number_of_executed_units" "$findings/$target.log" || true
  fi
  [ "$mode" = replay ] && rm -rf "$work"
done
exit $status
