#!/usr/bin/env bash
# Installs the Debian packages that vorintro needs and that are missing, without asking:
# with apt-get as root, else through sudo. Usage: install-deps.sh build|test|check (check: the
# test packages and the fuzzing, ThreadSanitizer and Valgrind tools of make fuzz, tsan, valgrind)
set -euo pipefail

build=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libsdl2-dev libpng-dev
       zlib1g-dev libcli11-dev console-data)
test_extra=(xvfb xauth ffmpeg imagemagick xdotool time x11-utils clang-format tmux)
check_extra=(clang libclang-rt-14-dev llvm valgrind)

want=("${build[@]}")
case "${1:-build}" in
  test) want+=("${test_extra[@]}") ;;
  check) want+=("${test_extra[@]}" "${check_extra[@]}") ;;
esac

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
