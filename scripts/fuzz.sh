#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target of tests/fuzz side by side for a bounded
# time: scripts/fuzz.sh [SECONDS [TARGET...]] (default 60 seconds, all targets). Each corpus
# lives in build/fuzz/corpus/TARGET and grows from run to run; the seeds come from
# tests/fuzz/make-seeds.sh. A finding is written to build/fuzz/findings/TARGET/ and fails the
# script, with the end of the target's log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(data_file font time options)

cmake --preset fuzz -DVORINTRO_WERROR=ON >/dev/null
cmake --build --preset fuzz
bash tests/fuzz/make-seeds.sh build/fuzz/DAZAREVI.DAT build/fuzz/seeds

# The largest input worth making: a data file and a little more, a console font, a command line.
declare -A max_len=([data_file]=400000 [font]=65536 [time]=64 [options]=512)
# The command line's help and one-line refusals would fill the log: the target's own output goes.
declare -A extra=([options]=-close_fd_mask=3)
pids=()
for target in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$target" "build/fuzz/findings/$target"
  "build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" \
    -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 ${extra[$target]:-} \
    -artifact_prefix="build/fuzz/findings/$target/" \
    "build/fuzz/corpus/$target" "build/fuzz/seeds/$target" >"build/fuzz/$target.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz_$target: $(grep -E '^#[0-9]+[[:space:]]+DONE' "build/fuzz/$target.log" | tail -1)"
  else
    echo "fuzz_$target: FAILED; the end of build/fuzz/$target.log:" >&2
    tail -40 "build/fuzz/$target.log" >&2
    failed=1
  fi
done
exit $failed
