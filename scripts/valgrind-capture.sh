#!/usr/bin/env bash
# The recorder under Valgrind's memcheck: one complete run that writes the frames and the WAV
# file, and one fatal end (a data file one byte short: error 100). Each must end with its own
# status, with no memory error and no leak (definite, indirect or possible); memcheck's own
# status for an error is 99, which the recorder never gives.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset debug -DVORINTRO_WERROR=ON >/dev/null
cmake --build --preset debug --target vorintro-capture vorintro_assets_data
tool=$PWD/build/debug/vorintro-capture
data=$PWD/build/debug/DAZAREVI.DAT
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# check EXPECTED_STATUS WHAT ARGS...: runs the recorder in $scratch under memcheck.
check() {
  local expected=$1 what=$2
  shift 2
  local status=0
  (cd "$scratch" && valgrind --tool=memcheck -q --error-exitcode=99 --leak-check=full \
    --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
    --track-origins=yes "$tool" --quiet --start-time 12:00:00 "$@") || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "valgrind-capture: $what ended with status $status, not $expected" >&2
    exit 1
  fi
  echo "valgrind-capture: $what: status $status, no memory error, no leak"
}

cp "$data" "$scratch/DAZAREVI.DAT"
check 0 "a complete run with frames and WAV" --frames frames --wav sound.wav
frames=$(find "$scratch/frames" -name '*.png' | wc -l)
[ "$frames" -gt 1000 ] || { echo "valgrind-capture: only $frames frames written" >&2; exit 1; }

head -c $((41 * 9556 - 1)) "$data" >"$scratch/DAZAREVI.DAT"
check 100 "a fatal end (data file one byte short)" --frames frames-short --wav short.wav
