#!/usr/bin/env bash
# scripts/check-host-rooms.sh on a small tree: each include across rooms is named, what a room
# may include passes.
set -uo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/host/{common,capture,web,live/window,live/terminal}
printf '#include "host/common/render.h"\n#include "host/capture/wav.h"\n' >"$tree/host/capture/ok.cpp"
printf '#include "host/live/terminal/ansi.h"\n#include "host/live/window/window.h"\n' >"$tree/host/live/ok.cpp"
printf '#include "host/live/session.h"\n#include "host/common/font.h"\n' >"$tree/host/live/window/ok.cpp"
if ! "$check" "$tree" >/dev/null; then echo "FAIL: a tree of allowed includes is refused"; exit 1; fi

printf '#include "host/live/presenter.h"\n' >"$tree/host/capture/up.cpp"
printf ' # include "host/capture/png_writer.h"\n' >"$tree/host/web/spaced.h"
printf '#include "host/capture/wav.h"\n' >"$tree/host/common/down.h"
printf '#include "host/live/terminal/ansi.h"\n' >"$tree/host/live/window/side.cpp"
out=$("$check" "$tree" 2>&1) && { echo "FAIL: includes across rooms pass"; exit 1; }
status=0
for named in capture/up.cpp web/spaced.h common/down.h live/window/side.cpp; do
  grep -q "^host/$named includes" <<<"$out" || { echo "FAIL: $named not named in: $out"; status=1; }
done
[ "$(grep -c includes <<<"$out")" -eq 4 ] || { echo "FAIL: more than the four named: $out"; status=1; }
exit $status
