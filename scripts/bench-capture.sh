#!/usr/bin/env bash
# Times vorintro-capture on this machine, each figure beside its anchor in the same run, on all
# processors and on two (taskset -c 0,1), the median of a few runs:
# - the whole intro with no outputs;
# - --frames and --wav into a fresh folder, and into one that already holds the sequence, or
#   another start's (ratios to the fresh one);
# - --video MP4 (and its multiple of real time), against ffmpeg alone encoding the same pictures
#   with the same command from a file (the stream the recorder piped, kept by a wrapper on PATH
#   in one run beforehand); and MKV and GIF.
# Usage: scripts/bench-capture.sh [BUILD_DIR] [RUNS]   (default: build/release, 5)
set -euo pipefail

build=${1:-build/release}
runs=${2:-5}
tool=$(cd "$build" && pwd)/vorintro-capture
data=$(cd "$build" && pwd)/DAZAREVI.DAT
for f in "$tool" "$data"; do
  [ -e "$f" ] || { echo "bench-capture: no $f (build the release preset first)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$data" "$work/"
cd "$work"

now() { date +%s.%N; }

# timed PREPARE PREFIX -- COMMAND...: the median wall time of $runs runs of PREFIX COMMAND, in
# seconds, each after PREPARE (untimed).
timed() {
  prepare=$1 prefix=$2
  shift 3
  times=()
  for _ in $(seq "$runs"); do
    eval "$prepare"
    start=$(now)
    $prefix "$@"
    end=$(now)
    times+=("$(echo "$start $end" | awk '{print $2 - $1}')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END {
    printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
rec=("$tool" --quiet --start-time 12:00:00)
record() { "${rec[@]}" "$@"; }
clean='rm -rf frames ./*.wav ./*.mp4 ./*.mkv ./*.gif'

emulated=$(record --trace t.jsonl && tail -n 1 t.jsonl | sed 's/.*"t":\([0-9.]*\).*/\1/')
two=
if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then two="taskset -c 0,1"; fi

echo "vorintro-capture, $(nproc) processors, median of $runs; the intro runs ${emulated} s emulated"
printf '%-44s %12s %12s\n' "" "all cores" "two cores"
# row LABEL PREPARE -- COMMAND...: prints both times; leaves them in $all and $pair.
row() {
  label=$1 prepare=$2
  shift 3
  all=$(timed "$prepare" "" -- "$@")
  if [ -n "$two" ]; then pair=$(timed "$prepare" "$two" -- "$@"); else pair=-; fi
  printf '%-44s %10s s %10s s\n' "$label" "$all" "$pair"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 > 0) printf "%.2f", a / b; else print "-" }'; }
times_real() { awk -v e="$emulated" -v t="$1" 'BEGIN { if (t + 0 > 0) printf "%.1f", e / t; else print "-" }'; }

row "no outputs" "$clean" -- "${rec[@]}"
row "--frames --wav, fresh folder" "$clean" -- "${rec[@]}" --frames frames --wav sound.wav
fresh_all=$all fresh_pair=$pair
# Written to disk and out of the page cache's dirty pages, as an earlier run's would be.
row "--frames --wav, over an earlier sequence" "record --frames frames; sync" -- \
    "${rec[@]}" --frames frames --wav sound.wav
echo "  over an earlier sequence / fresh: $(ratio "$all" "$fresh_all") / $(ratio "$pair" "$fresh_pair")"
# The same over another start's sequence, whose starfield differs.
row "--frames --wav, over another start's" \
    "\"\$tool\" --quiet --start-time 12:34:56 --frames frames; sync" -- \
    "${rec[@]}" --frames frames --wav sound.wav
echo "  over another start's sequence / fresh: $(ratio "$all" "$fresh_all") / $(ratio "$pair" "$fresh_pair")"

if ! command -v ffmpeg >/dev/null; then
  echo "(no ffmpeg on PATH: --video not timed)"
  exit 0
fi
row "--video intro.mp4" "$clean" -- "${rec[@]}" --video intro.mp4
mp4_all=$all mp4_pair=$pair
echo "  times real time: $(times_real "$mp4_all") / $(times_real "$mp4_pair")"

# The anchor: the recorder's own ffmpeg command for the pictures, from a file of what it piped.
mkdir wrapper
cat >wrapper/ffmpeg <<EOF
#!/bin/sh
for arg; do
  if [ "\$arg" = pipe:0 ]; then
    printf '%s\n' "\$@" >"$work/pass-one.args"
    tee "$work/stream.mkv" | "$(command -v ffmpeg)" "\$@"
    exit \$?
  fi
done
exec "$(command -v ffmpeg)" "\$@"
EOF
chmod +x wrapper/ffmpeg
PATH="$work/wrapper:$PATH" record --video intro.mp4
mapfile -t args <pass-one.args
args=("${args[@]/#pipe:0/$work/stream.mkv}")
args[-1]=$work/anchor.nut
row "ffmpeg alone on the same pictures" "rm -f anchor.nut" -- ffmpeg "${args[@]}"
echo "  recorder / ffmpeg alone: $(ratio "$mp4_all" "$all") / $(ratio "$mp4_pair" "$pair")"
rm -f stream.mkv

row "--video intro.mkv" "$clean" -- "${rec[@]}" --video intro.mkv
row "--video intro.gif" "$clean" -- "${rec[@]}" --video intro.gif
