#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, clang) and runs each for a
# short, fixed time from its seed corpus. Any finding (a crash, a sanitizer
# report, a broken property, a leak, a time-out) fails the run; the input that
# caused it is kept in build/fuzz/findings/.
#   usage: fuzz.sh [seconds per target]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
findings=build/fuzz/findings
mkdir -p "$findings"
status=0
for target in reply cp936 commatext ini numberscan contactbook workbook backupfile version base64 soap mmspackage inboxreply; do
  work=$(mktemp -d)
  seeds=(fuzz/corpus/$target)
  [ -d "build/fuzz/fuzz/seeds/$target" ] && seeds+=("build/fuzz/fuzz/seeds/$target")
  echo "fuzz_$target: ${seconds}s"
  if ! "build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/$target-" -print_final_stats=1 "$work" "${seeds[@]}" \
      >"$findings/$target.log" 2>&1; then
    echo "fuzz_$target found a fault:"
    tail -n 40 "$findings/$target.log"
    status=1
  else
    grep -E "^stat::number_of_executed_units" "$findings/$target.log" || true
  fi
  rm -rf "$work"
done
exit $status
