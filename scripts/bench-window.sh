#!/usr/bin/env bash
# Bench of the window host: one whole run of `vorintro` in a window on a virtual X server
# (Xvfb, so the picture is drawn by the processor, the costliest case) with SDL's dummy audio
# driver, against the recorder's emulated length of the same run.
#
#   scripts/bench-window.sh [preset]     (default: release; builds it first)
#
# Prints the process's CPU use over the whole run (user + system time from getrusage, as a
# share of one core) and the run-length ratio (wall time of the process / emulated length).
# The emulated length is the recorder's for a start a moment before the process's own; it
# may differ from the window's by one BIOS tick (55 ms, 0.3 %) where the two starts fall on
# either side of a tick. Needs xvfb (xvfb-run) and GNU time (the time package).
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
# The start time is read inside the virtual server's session, just before the program starts.
xvfb-run -a -s "-screen 0 1280x1024x24" env SDL_AUDIODRIVER=dummy sh -c '
  date +%H:%M:%S.%N | cut -c1-11 > "$1/start"
  exec /usr/bin/time -f "%e %U %S" -o "$1/usage" ./vorintro' bench "$work" >"$work/out" 2>&1 ||
  { echo "bench-window: the run failed:" >&2; cat "$work/out" >&2; exit 1; }

start=$(cat "$work/start")
./vorintro-capture --quiet --start-time "$start" --trace "$work/trace.jsonl" >/dev/null
emulated=$(tail -n 1 "$work/trace.jsonl" | sed -n 's/^{"t":\([0-9.]*\),"ev":"exit".*/\1/p')
read -r wall user kernel <"$work/usage"

awk -v wall="$wall" -v user="$user" -v kernel="$kernel" -v emulated="$emulated" 'BEGIN {
  printf "run: %.2f s wall for %.3f s emulated: ratio %.4f (%+.2f %%)\n",
         wall, emulated, wall / emulated, (wall / emulated - 1) * 100
  printf "cpu: %.2f s user + %.2f s system = %.1f %% of one core\n",
         user, kernel, (user + kernel) / wall * 100
}'
