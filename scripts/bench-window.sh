#!/usr/bin/env bash
# Bench of the window host: one whole run of `vorintro` in a window on a virtual X server
# (Xvfb, so the picture is drawn by the processor, the costliest case) with SDL's dummy audio
# driver, against the recorder's emulated length of the same run.
#
#   scripts/bench-window.sh [preset]     (default: release; builds it first)
#
# Prints:
# - the CPU use over the whole run: user + system time from getrusage (GNU time), as a share
#   of one core;
# - the run-length ratio: wall time of the whole process, start-up and shutdown included, over
#   the intro's emulated length. That length depends on where the start falls between two BIOS
#   ticks (the last wait ends on a tick: up to 55 ms, 0.3 %), and the program reads its time of
#   day some tens of milliseconds after it starts; so the recorder measures it for starts 0 to
#   100 ms after the moment the program was started, and the ratio is given against their
#   mean, with the range;
# - when the window appeared and went (with xev, from x11-utils): a moment after the first
#   mode switch, which is the intro's very start, as SDL first loads the OpenGL driver.
# Needs xvfb (xvfb-run) and GNU time (the time package).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
build="build/$preset"

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" >/dev/null

for tool in xvfb-run /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench-window: needs $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$build"
# The start time is read inside the virtual server's session, just before the program starts;
# xev (x11-utils), where there is one, stamps the window's mapping and unmapping.
xvfb-run -a -s "-screen 0 1280x1024x24" env SDL_AUDIODRIVER=dummy bash -c '
  if command -v xev >/dev/null; then
    xev -root -event substructure | while IFS= read -r line; do
      case $line in MapNotify*|UnmapNotify*) echo "$EPOCHREALTIME ${line%% *}";; esac
    done >"$1/windows" &
    sleep 0.5
  fi
  date +%H:%M:%S.%N | cut -c1-11 >"$1/start"
  echo "$EPOCHREALTIME Start" >"$1/times"
  /usr/bin/time -f "%e %U %S" -o "$1/usage" ./vorintro
  status=$?
  echo "$EPOCHREALTIME Exit" >>"$1/times"
  sleep 0.3
  exit $status' bench "$work" >"$work/out" 2>&1 ||
  { echo "bench-window: the run failed:" >&2; cat "$work/out" >&2; exit 1; }

start=$(cat "$work/start")
lengths=()
for offset in 0 1 2 3 4 5 6 7 8 9 10; do
  at=$(echo "$start" | awk -v add="$offset" -F'[:.]' '{
    t = (($1 * 60 + $2) * 60 + $3) * 100 + $4 + add
    t %= 24 * 60 * 60 * 100
    printf "%02d:%02d:%02d.%02d", t / 360000, t / 6000 % 60, t / 100 % 60, t % 100 }')
  ./vorintro-capture --quiet --start-time "$at" --trace "$work/trace.jsonl" >/dev/null
  lengths+=("$(tail -n 1 "$work/trace.jsonl" | sed -n 's/^{"t":\([0-9.]*\),"ev":"exit".*/\1/p')")
done
read -r wall user kernel <"$work/usage"

# When the window came and went, against the process's start and end.
window=$(awk '$2 == "Start" { s = $1 } $2 == "Exit" { e = $1 }
              $2 == "MapNotify" && !m { m = $1 } $2 == "UnmapNotify" { u = $1 }
              END { if (s && e && m && u) printf "%.3f %.3f", m - s, e - u }' \
           "$work/times" "$work/windows" 2>/dev/null || true)

printf '%s\n' "${lengths[@]}" | awk -v wall="$wall" -v user="$user" -v kernel="$kernel" \
    -v window="$window" '
  { sum += $1; if (NR == 1 || $1 < low) low = $1; if (NR == 1 || $1 > high) high = $1 }
  END {
    mean = sum / NR
    printf "emulated length: %.3f s (%.3f-%.3f by the tick phase)\n", mean, low, high
    printf "process: %.2f s wall, ratio %.4f (%+.2f %%; %.4f-%.4f)\n", wall, wall / mean,
           (wall / mean - 1) * 100, wall / high, wall / low
    if (split(window, w, " ") == 2)
      printf "window: shown %.3f s after the start, gone %.3f s before the exit\n", w[1], w[2]
    printf "cpu: %.2f s user + %.2f s system = %.1f %% of one core\n",
           user, kernel, (user + kernel) / wall * 100
  }'
