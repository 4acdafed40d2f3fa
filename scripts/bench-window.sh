#!/usr/bin/env bash
# Bench of the window host, each figure beside its anchor in the same run: `vorintro` in a
# window on a virtual X server (Xvfb, so the picture is drawn by the processor, the costliest
# case) with SDL's dummy audio driver, and a DOS emulator from Debian (dosbox, where one is
# installed: scripts/install-deps.sh bench) idle at its prompt on the same server.
#
#   scripts/bench-window.sh [preset] [runs]     (default: release, 7; builds it first)
#
# Prints:
# - the CPU use over a whole run: user + system time from getrusage (GNU time), as a share of
#   one core; and the emulator's, idle at its prompt for as long, and the ratio of the two;
# - the run-length ratio: wall time of the whole process, start-up and shutdown included, over
#   the intro's emulated length. That length depends on where the start falls between two BIOS
#   ticks (the last wait ends on a tick: up to 55 ms, 0.3 %), and the program reads its time of
#   day some tens of milliseconds after it starts; so the recorder measures it for starts 0 to
#   100 ms after the moment the program was started, and the ratio is given against their
#   mean, with the range;
# - the start: from the moment the program is started to its window's mapping and to the first
#   pixel in it that is not black (scripts/first-light.cpp, on the X server), the median of
#   `runs` starts, for vorintro and for the emulator, and their ratio.
# Needs xvfb (xvfb-run), GNU time (the time package) and a C++ compiler with Xlib's headers.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-common.sh
preset=${1:-release}
runs=${2:-7}
build="build/$preset"
scripts=$(pwd)/scripts

bench_build "$preset"
bench_needs xvfb-run /usr/bin/time c++
emulator=$(command -v dosbox || true)
bench_scratch
c++ -O2 -std=c++20 "$scripts/first-light.cpp" -lX11 -o "$work/first-light"
mkdir "$work/home"  # the emulator writes its configuration there, not into the user's home

cd "$build"
# One server for everything; its root is black (-br), so any lit pixel is the program's.
xvfb-run -a -s "-screen 0 1280x1024x24 -br" \
    env SDL_AUDIODRIVER=dummy HOME="$work/home" EMULATOR="$emulator" RUNS="$runs" bash -c '
  work=$1
  # A whole run, for the CPU and the run length: the intro alone, with no hold of its last screen.
  date +%H:%M:%S.%N | cut -c1-11 >"$work/start"
  /usr/bin/time -f "%e %U %S" -o "$work/usage" ./vorintro --hold 0
  status=$?
  read -r wall _ <"$work/usage"
  if [ -n "$EMULATOR" ]; then
    /usr/bin/time -f "%e %U %S" -o "$work/idle" timeout -s TERM "$wall" "$EMULATOR" \
        >/dev/null 2>&1 || true
  fi
  # The starts: each program until a second after it was started.
  start() {
    "$work/first-light" 5 >"$work/light" &
    watcher=$!
    until grep -q ready "$work/light" 2>/dev/null; do sleep 0.01; done
    echo "start $EPOCHREALTIME" >"$work/t0"
    timeout -s TERM 1 "$@" >/dev/null 2>&1 || true
    wait $watcher || true
    awk '\''{ t[$1] = $2 } END { if (t["mapped"] && t["lit"])
               printf "%.1f %.1f\n", (t["mapped"] - t["start"]) * 1000, (t["lit"] - t["start"]) * 1000 }'\'' \
        "$work/t0" "$work/light"
    rm -f "$work/light" "$work/t0"
  }
  for i in $(seq "$RUNS"); do
    start ./vorintro >>"$work/starts"
    if [ -n "$EMULATOR" ]; then start "$EMULATOR" >>"$work/emulator-starts"; fi
  done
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
idle=
[ -s "$work/idle" ] && idle=$(tail -n 1 "$work/idle")

# median FILE COLUMN: the median of a column of numbers.
median() {
  [ -s "$1" ] || { echo -; return; }
  sort -n -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
    printf "%.0f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
mapped=$(median "$work/starts" 1) lit=$(median "$work/starts" 2)
emulator_mapped=$(median "$work/emulator-starts" 1) emulator_lit=$(median "$work/emulator-starts" 2)

printf '%s\n' "${lengths[@]}" | awk -v wall="$wall" -v user="$user" -v kernel="$kernel" \
    -v idle="$idle" -v emulator="${emulator:-}" -v runs="$runs" \
    -v mapped="$mapped" -v lit="$lit" -v emapped="$emulator_mapped" -v elit="$emulator_lit" '
  { sum += $1; if (NR == 1 || $1 < low) low = $1; if (NR == 1 || $1 > high) high = $1 }
  END {
    mean = sum / NR
    printf "emulated length: %.3f s (%.3f-%.3f by the tick phase)\n", mean, low, high
    printf "process: %.2f s wall, ratio %.4f (%+.2f %%; %.4f-%.4f)\n", wall, wall / mean,
           (wall / mean - 1) * 100, wall / high, wall / low
    share = (user + kernel) / wall * 100
    printf "cpu: %.2f s user + %.2f s system = %.1f %% of one core\n", user, kernel, share
    if (split(idle, e, " ") == 3) {
      eshare = (e[2] + e[3]) / e[1] * 100
      printf "cpu of %s idle at its prompt for %.1f s: %.1f %% of one core; ratio %.2f\n",
             emulator, e[1], eshare, share / eshare
    } else {
      print "cpu of a DOS emulator: no dosbox on PATH (scripts/install-deps.sh bench)"
    }
    printf "start to the window mapped / first lit pixel, median of %d: %s / %s ms\n",
           runs, mapped, lit
    if (emapped != "-")
      printf "the same for %s: %s / %s ms; ratio %.2f / %.2f\n", emulator, emapped, elit,
             mapped / emapped, lit / elit
  }'
