#!/usr/bin/env bash
# The installation and the Debian package, checked as a user and Debian's tools see them:
#   1. `cmake --install` of the package preset into a scratch folder with DESTDIR: the layout,
#      and the installed vorintro-capture run on the installed data folder;
#   2. the .deb of the deb preset (`make deb`): its control fields and contents (dpkg-deb),
#      lintian with no error, that it installs (apt-get -s; dpkg into a root of its own and out
#      again), and its files unpacked: the programs run, desktop-file-validate, appstreamcli
#      validate and `man -l` on each page.
# Needs the packages of `scripts/install-deps.sh package`. Prints what it checks; the first
# failure ends it with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorintro-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "test-package: FAILED: $*" >&2
  exit 1
}
pass() { echo "test-package: ok: $*"; }

# Runs the capture tool of an installation on its data folder: status 0 and the whole run's
# frames (the intro's last frame is well past 1,000).
check_capture() {
  local program=$1 data=$2 frames=$3
  $program --dir "$data" --frames "$frames" --start-time 12:00:00 --quiet \
    || fail "$program --dir $data ended with status $?"
  local count
  count=$(find "$frames" -name '[0-9]*.png' | wc -l)
  [ "$count" -gt 1000 ] || fail "$program wrote $count frames"
  pass "$program --dir $data: status 0, $count frames"
}

# Runs the capture tool of an installation from an empty folder: without --dir it plays the data
# file it came with, found from where the program lies (so also under DESTDIR or in an unpacked
# package) and says so; with --dir naming the empty folder it says the file is missing, and its
# hint names the installed folder, never the build folder.
check_first_run() {
  local program=$1 data=$2 empty=$scratch/empty said
  mkdir -p "$empty"
  said=$(cd "$empty" && $program --trace /dev/null 2>&1) || fail "$program from $empty: status $?: $said"
  grep -qF "DOS's current folder $data, with the data file it came with" <<<"$said" \
    || fail "$program from $empty said: $said"
  said=$(cd "$empty" && $program --dir . --quiet 2>&1) && fail "$program --dir $empty played"
  grep -qF -- "--dir $data plays the one it came with" <<<"$said" || fail "the hint: $said"
  ! grep -qF "$PWD/build" <<<"$said" || fail "the hint names the build folder: $said"
  pass "$program finds $data from an empty folder, and names it in the hint"
}

# Every path in $2 (one a line) must be in the list of files $1.
check_contains() {
  local listing=$1 what=$2 path
  while read -r path; do
    grep -qxF "$path" <<<"$listing" || fail "$what lacks $path"
  done
}

expected_files() {
  local bin=$1 prefix=$2 doc=$3
  printf '%s\n' "$prefix/$bin/vorintro" "$prefix/$bin/vorintro-capture" \
    "$prefix/share/vorintro/DAZAREVI.DAT" \
    "$prefix/share/applications/io.github.vorintro.vorintro.desktop" \
    "$prefix/share/metainfo/io.github.vorintro.vorintro.metainfo.xml" \
    "$prefix/share/man/man6/vorintro.6.gz" "$prefix/share/man/man1/vorintro-capture.1.gz"
  for size in 16 22 24 32 48 64 128 256; do
    echo "$prefix/share/icons/hicolor/${size}x${size}/apps/vorintro.png"
  done
  for file in $doc; do echo "$prefix/share/doc/vorintro/$file"; done
}

# --- 1. cmake --install with DESTDIR -----------------------------------------------------------
cmake --preset package >/dev/null
cmake --build --preset package
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' build/package/CMakeCache.txt)
DESTDIR="$scratch/destdir" cmake --install build/package >/dev/null
installed=$(cd "$scratch/destdir" && find . -type f | sed 's/^\.//' | sort)
check_contains "$installed" "the installation" < <(expected_files bin "$prefix" LICENSE)
pass "cmake --install puts every file in place under $prefix"
check_capture "$scratch/destdir$prefix/bin/vorintro-capture" "$scratch/destdir$prefix/share/vorintro" \
  "$scratch/frames-installed"
check_first_run "$scratch/destdir$prefix/bin/vorintro-capture" "$scratch/destdir$prefix/share/vorintro"

# --- 2. the .deb --------------------------------------------------------------------------------
make --no-print-directory deb
deb=$(ls build/deb/vorintro_*_*.deb)
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vorintro ] || fail "Package: $(field Package)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(field Recommends)" = "ffmpeg, libgl1, libgl1-mesa-dri" ] || fail "Recommends: $(field Recommends)"
depends=$(field Depends)
depended=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
for lib in libsdl2-2.0-0 libpng16-16 zlib1g libc6 libstdc++6 console-data; do
  grep -qxF "$lib" <<<"$depended" || fail "Depends lacks $lib: $depends"
done
pass "control: $(field Package) $(field Version), section games, Recommends: $(field Recommends)"
pass "Depends: $depends"

contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's/^\.//' | grep -v '/$' | sort)
check_contains "$contents" "$deb" < <(expected_files games /usr "copyright changelog.gz")
if grep -qvE '^/usr/(games|share)/' <<<"$contents"; then
  fail "files outside /usr/games and /usr/share: $(grep -vE '^/usr/(games|share)/' <<<"$contents")"
fi
pass "contents: the programs in /usr/games, everything else in /usr/share"

echo "test-package: lintian $deb"
lintian --fail-on error --display-info "$deb" || fail "lintian reports an error"
pass "lintian: no error"

# It installs: apt finds every dependency (simulated, on this machine), and dpkg installs and
# removes it in a root of its own (empty, so the dependencies are waived there), leaving nothing.
apt-get -s install "$PWD/$deb" >/dev/null || fail "apt-get -s install: $(apt-get -s install "$PWD/$deb" 2>&1 | tail -3)"
root="$scratch/dpkg-root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg_root=(dpkg --root="$root" --log=/dev/null --force-not-root --force-script-chrootless)
"${dpkg_root[@]}" --force-depends -i "$deb" >/dev/null 2>&1 || fail "dpkg -i into $root"
[ -x "$root/usr/games/vorintro" ] || fail "dpkg -i left no /usr/games/vorintro"
"${dpkg_root[@]}" -r vorintro >/dev/null 2>&1 || fail "dpkg -r from $root"
leftover=$(cd "$root" && find . -type f -not -path './var/*')
[ -z "$leftover" ] || fail "dpkg -r left $leftover"
pass "apt-get -s install resolves it; dpkg installs and removes it cleanly"

unpacked="$scratch/unpacked"
dpkg-deb -x "$deb" "$unpacked"
check_capture "$unpacked/usr/games/vorintro-capture" "$unpacked/usr/share/vorintro" "$scratch/frames-deb"
check_first_run "$unpacked/usr/games/vorintro-capture" "$unpacked/usr/share/vorintro"
# The installed data file belongs to root and is not the user's to write: it plays all the same.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  chmod 755 "$scratch"
  install -d -o nobody "$scratch/frames-user"
  check_capture "setpriv --reuid=nobody --regid=nogroup --clear-groups $unpacked/usr/games/vorintro-capture" \
    "$unpacked/usr/share/vorintro" "$scratch/frames-user"
fi
"$unpacked/usr/games/vorintro" --version >/dev/null || fail "vorintro --version"
# The desktop entry starts the installed program on the installed data folder.
exec_line=$(sed -n 's/^Exec=//p' "$unpacked/usr/share/applications/io.github.vorintro.vorintro.desktop")
[ "$exec_line" = '"/usr/games/vorintro" --dir "/usr/share/vorintro"' ] || fail "Exec=$exec_line"
desktop-file-validate "$unpacked/usr/share/applications/io.github.vorintro.vorintro.desktop" \
  || fail "desktop-file-validate"
pass "desktop-file-validate"
appstreamcli validate --no-net --pedantic \
  "$unpacked/usr/share/metainfo/io.github.vorintro.vorintro.metainfo.xml" || fail "appstreamcli validate"
pass "appstreamcli validate"
for page in "$unpacked"/usr/share/man/man*/*.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) \
    || fail "man -l $page"
  [ -z "$warnings" ] || fail "man -l $page: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
  grep -q '^NAME' <<<"$text" || fail "man -l $page shows no NAME section"
  pass "man -l $(basename "$page")"
done
echo "test-package: all checks passed"
