#!/usr/bin/env bash
# Runs fuzz targets for a fixed time each, from the seed corpus, one after the other.
# Usage: run.sh BUILD_DIR SECONDS [TARGET...]   (default: every target)
# Inputs that crash or time out are saved under BUILD_DIR/fuzz-artifacts/<target>/; each
# target's log is BUILD_DIR/fuzz-logs/<target>.log. The status is 1 when any target failed.
# FUZZ_FLAGS adds libFuzzer options, e.g. "-fork=1 -ignore_crashes=1" to go on after a crash.
set -uo pipefail
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$here"/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

python3 "$here/make_corpus.py" "$build/corpus" >/dev/null || exit 1
mkdir -p "$build/fuzz-logs"
failed=0
for target in "${targets[@]}"; do
  artifacts="$build/fuzz-artifacts/$target"
  mkdir -p "$artifacts" "$build/corpus/$target"
  log="$build/fuzz-logs/$target.log"
  echo "fuzzing $target for ${seconds}s (log: $log)"
  # The saved regressions seed the run too; new inputs go to the build's corpus only.
  saved=()
  [ -d "$here/regressions/$target" ] && saved=("$here/regressions/$target")
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
      -max_len=8192 -print_final_stats=1 -artifact_prefix="$artifacts/" ${FUZZ_FLAGS:-} \
      "$build/corpus/$target" "${saved[@]}" >"$log" 2>&1
  status=$?
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb):' "$log" | tr '\n' ' '
  grep -E '#[0-9]+.*(cov|DONE)' "$log" | tail -1
  if [ $status -ne 0 ]; then
    echo "  $target FAILED (status $status): see $log and $artifacts/"
    failed=1
  fi
done
exit $failed
