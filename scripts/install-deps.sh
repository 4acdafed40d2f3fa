#!/usr/bin/env bash
# Installs the Debian packages that vorintro needs and that are missing, without asking:
# with apt-get as root, else through sudo. Usage: install-deps.sh SET... where each SET is
# build (always included), test, web, check (the fuzzing, ThreadSanitizer and Valgrind tools
# of make fuzz, tsan and valgrind), package (make deb and make test-package) or bench (the DOS
# emulator the window bench measures beside vorintro, scripts/bench-window.sh).
set -euo pipefail

# libgles-dev: the OpenGL ES 3 header whose types the window's CRT look uses (its functions come
# through SDL at run time).
build=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libsdl2-dev libgles-dev
       libx11-dev libpng-dev zlib1g-dev libcli11-dev console-data)
# libgl1-mesa-dri: Mesa's software OpenGL, which draws the window's CRT look under Xvfb.
test_extra=(xvfb xauth ffmpeg imagemagick xdotool time x11-utils clang-format tmux libgl1-mesa-dri)
check_extra=(clang libclang-rt-14-dev llvm valgrind)
# The web player: Emscripten (its JS optimiser needs acorn), and for its tests Chromium and npm
# (for playwright-core). npm only when none is on PATH: Debian's npm conflicts with a nodejs
# from elsewhere, which brings its own npm.
web_extra=(emscripten node-acorn nodejs chromium)
command -v npm >/dev/null || web_extra+=(npm)

# `make deb` (dpkg-shlibdeps finds the Depends, with file telling programs apart) and
# `make test-package`.
package_extra=(dpkg-dev file lintian desktop-file-utils appstream man-db)
bench_extra=(dosbox)

want=("${build[@]}")
for set in "$@"; do
  case "$set" in
    build) ;;
    test) want+=("${test_extra[@]}") ;;
    web) want+=("${web_extra[@]}") ;;
    check) want+=("${check_extra[@]}") ;;
    package) want+=("${package_extra[@]}") ;;
    bench) want+=("${bench_extra[@]}") ;;
    *) echo "install-deps.sh: unknown set $set (build, test, web, check, package or bench)" >&2
       exit 64 ;;
  esac
done

missing=()
for pkg in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
