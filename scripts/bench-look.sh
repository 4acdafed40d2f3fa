#!/usr/bin/env bash
# Bench of the CRT look against the sharp one, side by side in one run of this script:
# - the window host: one whole run of `vorintro --look sharp` and one of `--look crt` in a
#   window of the default size (960 x 720) on a virtual X server (Xvfb: OpenGL is Mesa's
#   software rasteriser, so the shader runs on the processor, the costliest case), with SDL's
#   dummy audio driver; CPU use (user + system, GNU time) as a share of one core, and the ratio;
# - the recorder: `vorintro-capture --video` to MP4 (960 x 720) with each look, wall time and
#   the ratio.
#
#   scripts/bench-look.sh [preset]     (default: release; builds it first)
#
# The sharp look is the window's drawing as it was before the CRT look (its code is unchanged),
# so the first figure is also today's path. Needs xvfb (xvfb-run), GNU time and ffmpeg.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-common.sh
preset=${1:-release}
build="build/$preset"

bench_build "$preset" vorintro vorintro-capture vorintro_assets_data
bench_needs xvfb-run /usr/bin/time ffmpeg
bench_scratch
cd "$build"

declare -A window_cpu
for look in sharp crt; do
  xvfb-run -a -s "-screen 0 1280x1024x24" env SDL_AUDIODRIVER=dummy \
    /usr/bin/time -f "%e %U %S" -o "$work/usage-$look" ./vorintro --look "$look" \
    >"$work/out-$look" 2>&1 ||
    { echo "bench-look: the $look run failed:" >&2; cat "$work/out-$look" >&2; exit 1; }
  read -r wall user kernel <"$work/usage-$look"
  window_cpu[$look]=$(awk -v w="$wall" -v u="$user" -v k="$kernel" 'BEGIN { print (u + k) / w * 100 }')
  printf 'window, %-5s: %.2f s wall, %.2f s user + %.2f s system = %.1f %% of one core\n' \
    "$look" "$wall" "$user" "$kernel" "${window_cpu[$look]}"
done
awk -v s="${window_cpu[sharp]}" -v c="${window_cpu[crt]}" \
  'BEGIN { printf "window: the CRT look takes %.1f times the sharp look'"'"'s CPU\n", c / s }'

declare -A video_wall
for look in sharp crt; do
  /usr/bin/time -f "%e" -o "$work/video-$look" \
    ./vorintro-capture --quiet --start-time 12:00:00 --look "$look" --video "$work/$look.mp4"
  video_wall[$look]=$(cat "$work/video-$look")
  printf 'recorder --video intro.mp4, %-5s: %.2f s\n' "$look" "${video_wall[$look]}"
done
awk -v s="${video_wall[sharp]}" -v c="${video_wall[crt]}" \
  'BEGIN { printf "recorder: the CRT look takes %.2f times the sharp look'"'"'s time\n", c / s }'

