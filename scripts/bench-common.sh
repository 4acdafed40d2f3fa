# shellcheck shell=bash
# What the benches of the built programs start with; sourced (not run) from the tree's root by
# scripts/bench-look.sh, bench-seek.sh and bench-window.sh, after `set -euo pipefail`.
#   bench_build PRESET [TARGET...]   configures PRESET and builds the targets (all without any)
#   bench_needs TOOL...              ends the bench with status 2 when a tool is not there
#   bench_scratch                    $work, a fresh folder that goes when the bench ends

bench_name=$(basename "$0" .sh)

bench_build() {
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null
  if [ $# -gt 0 ]; then set -- --target "$@"; fi
  cmake --build --preset "$preset" "$@" >/dev/null
}

bench_needs() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$bench_name: needs $tool" >&2; exit 2; }
  done
}

bench_scratch() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}
