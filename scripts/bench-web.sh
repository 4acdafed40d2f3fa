#!/usr/bin/env bash
# Bench of the web player in headless Chromium: the page's compressed sizes, each run's length
# against its emulated length, the tab's CPU use and main-thread time beside a reference page that
# only shows the intro's changing pictures, at two window sizes, and the first frame after the
# click. See scripts/bench-web.cjs for what each figure measures.
#
#   scripts/bench-web.sh [runs]     (default: 3 whole runs of each page at each size; builds the player first)
set -euo pipefail
cd "$(dirname "$0")/.."
make --no-print-directory web >/dev/null
cmake --build --preset release --target vorintro-capture >/dev/null
mkdir -p build/web-tests
cp tests/web/package.json tests/web/package-lock.json build/web-tests/
(cd build/web-tests && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
NODE_PATH=build/web-tests/node_modules exec node scripts/bench-web.cjs "$@"
