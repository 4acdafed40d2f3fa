#!/bin/sh
# Times vorintro-capture on this machine: the whole intro with no outputs, with --frames and
# --wav, and with --video (MP4 and GIF); each the best of a few runs, on all processors and on
# two (taskset). Usage: scripts/bench-capture.sh [BUILD_DIR]   (default: build/release)
set -eu

build=${1:-build/release}
tool=$(cd "$build" && pwd)/vorintro-capture
data=$(cd "$build" && pwd)/DAZAREVI.DAT
runs=3
for f in "$tool" "$data"; do
  [ -e "$f" ] || { echo "bench-capture: no $f (build the release preset first)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$data" "$work/"
cd "$work"

now() { date +%s.%N; }

# best PREFIX -- ARGS...: the shortest wall time of $runs runs, in seconds.
best() {
  prefix=$1
  shift 2
  best_s=
  i=0
  while [ $i -lt $runs ]; do
    rm -rf frames ./*.wav ./*.mp4 ./*.gif
    start=$(now)
    $prefix "$tool" --quiet --start-time 12:00:00 "$@"
    end=$(now)
    best_s=$(echo "$start $end ${best_s:-999999}" | awk '{t = $2 - $1; print (t < $3 ? t : $3)}')
    i=$((i + 1))
  done
  printf '%.3f' "$best_s"
}

emulated=$("$tool" --quiet --start-time 12:00:00 --trace t.jsonl && tail -n 1 t.jsonl |
           sed 's/.*"t":\([0-9.]*\).*/\1/')
two=
if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then two="taskset -c 0,1"; fi
have_ffmpeg=$(command -v ffmpeg >/dev/null && echo yes || echo no)

echo "vorintro-capture, $(nproc) processors, best of $runs; the intro runs ${emulated} s emulated"
printf '%-28s %12s %12s\n' "outputs" "all cores" "two cores"
row() {
  label=$1
  shift
  all=$(best "" -- "$@")
  if [ -n "$two" ]; then pair=$(best "$two" -- "$@"); else pair=-; fi
  printf '%-28s %10s s %10s s\n' "$label" "$all" "$pair"
}
row "none" 
row "--frames --wav" --frames frames --wav sound.wav
if [ "$have_ffmpeg" = yes ]; then
  row "--video (MP4)" --video intro.mp4
  row "--video (GIF)" --video intro.gif
else
  echo "(no ffmpeg on PATH: --video not timed)"
fi
