#!/usr/bin/env bash
# Bench of seeking in the window host: how long from a seeking key to the window showing the
# frame it landed on, against what one whole unpaced run of the intro takes (the recorder with
# no outputs), measured in one go.
#
#   scripts/bench-seek.sh [preset]     (default: release; builds it first)
#
# The window runs on a virtual X server (Xvfb, the picture drawn by the processor) with SDL's
# dummy audio driver, paused, so that its title changes only when a seek has landed and been
# presented. Each key is sent with xdotool (its own start-up counts against the seek), and the
# title's changes are stamped as they come by `xprop -spy`. Prints each seek's latency, their
# median and largest, and the ratio of the median to the whole unpaced run.
# Needs xvfb (xvfb-run), xdotool and xprop (x11-utils).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-common.sh
preset=${1:-release}
build="build/$preset"

bench_build "$preset" vorintro vorintro-capture vorintro_assets_data
bench_needs xvfb-run xdotool xprop
bench_scratch
cd "$build"

# The reference: the whole intro unpaced, best of five.
best=999
for _ in 1 2 3 4 5; do
  start=$EPOCHREALTIME
  ./vorintro-capture --quiet --start-time 12:00:00
  best=$(echo "$EPOCHREALTIME $start $best" |
    awk '{ took = $1 - $2; printf "%.6f", took < $3 ? took : $3 }')
done

# The seeks: paused at the start, then forward and back over the whole run, with frame steps.
xvfb-run -a -s "-screen 0 1280x1024x24" env SDL_AUDIODRIVER=dummy bash -c '
  ./vorintro &
  player=$!
  for _ in $(seq 100); do
    window=$(xdotool search --name "^vorintro( |$)" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.05
  done
  [ -n "$window" ] || { echo "no window" >&2; kill $player; exit 1; }
  xdotool windowfocus --sync "$window" key space Home
  sleep 0.5
  xprop -spy -id "$window" _NET_WM_NAME | while IFS= read -r line; do
    echo "$EPOCHREALTIME $line"
  done >"$1/titles" &
  spy=$!
  sleep 0.5
  for key in Right Right Right shift+Right Left Right Left Left period period comma Home Right Right \
      Right Right; do
    echo "$EPOCHREALTIME $key" >>"$1/keys"
    xdotool key "$key"
    sleep 0.4
  done
  kill $spy
  xdotool key Escape
  wait $player || true' bench "$work" >"$work/out" 2>&1 ||
  { echo "bench-seek: the run failed:" >&2; cat "$work/out" >&2; exit 1; }

# Each key against the first title change after it.
awk -v reference="$best" '
  FNR == NR { key_at[++keys] = $1; key_name[keys] = $2; next }
  { title_at[++titles] = $1 }
  END {
    t = 1
    for (k = 1; k <= keys; ++k) {
      while (t <= titles && title_at[t] < key_at[k]) ++t
      if (t > titles) { printf "%-12s no change seen\n", key_name[k]; continue }
      ms = (title_at[t] - key_at[k]) * 1000
      printf "%-12s %6.1f ms\n", key_name[k], ms
      lat[++n] = ms
    }
    if (n == 0) exit 1
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (lat[j] < lat[i]) { x = lat[i]; lat[i] = lat[j]; lat[j] = x }
    median = lat[int((n + 1) / 2)]
    printf "key to landed frame: median %.1f ms, largest %.1f ms (%d seeks)\n", median, lat[n], n
    printf "whole unpaced run (the reference): %.1f ms; median seek / whole run: %.1f\n",
           reference * 1000, median / (reference * 1000)
  }' "$work/keys" "$work/titles"
