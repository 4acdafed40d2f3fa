#!/usr/bin/env bash
# Seed corpora for the fuzz targets, from the real assets and the edge cases around them:
#   make-seeds.sh DATA_FILE OUT
# writes OUT/data_file (the build's DAZAREVI.DAT, cut short and with record headers that do not
# fit the screen), OUT/font (the console fonts of the system as they are and inflated, a PSF2
# font made from one, broken headers, a gzip stream that inflates past the size limit) and
# OUT/time (times of day, malformed ones, option-like values) and OUT/options (command lines,
# arguments separated by NUL bytes).
set -euo pipefail
data=$1
out=$2
rm -rf "$out"
mkdir -p "$out/data_file" "$out/font" "$out/time" "$out/options"

# Writes the bytes given as printf escapes into FILE at OFFSET, in place.
poke() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

d=$out/data_file
record=9556
cp "$data" "$d/whole"
head -c $((41 * record - 1)) "$data" >"$d/one-byte-short"
head -c $((40 * record)) "$data" >"$d/forty-records"
head -c 5 "$data" >"$d/a-header"
: >"$d/empty"
{ cat "$data"; printf 'trailing bytes that are never read'; } >"$d/longer"
# Record headers (width, height; little-endian): as wide as the screen allows and one more, a
# record that fills its 9,552 pixel bytes exactly, more rows than the record holds, none at all.
declare -A headers=(
  [widest]='\x06\x01\x01\x00' [too-wide]='\x07\x01\x01\x00' [exact]='\xc7\x00\x30\x00'
  [tall]='\x01\x00\x50\x25' [too-many-pixels]='\x06\x01\x7c\x00' [largest]='\xff\xff\xff\xff'
  [zero-width]='\x00\x00\x7c\x00' [zero-height]='\xc7\x00\x00\x00')
for name in "${!headers[@]}"; do
  cp "$data" "$d/$name"
  for ((i = 0; i < 41; i += 8)); do poke "$d/$name" $((i * record)) "${headers[$name]}"; done
done

f=$out/font
fonts=/usr/share/consolefonts
for name in default8x16 alt-8x16 cp850-8x8 LatArCyrHeb-16; do
  if [ -f "$fonts/$name.psf.gz" ]; then
    cp "$fonts/$name.psf.gz" "$f/$name.psf.gz"
    gzip -dc "$fonts/$name.psf.gz" >"$f/$name.psf"
  fi
done
if [ -f "$f/default8x16.psf" ]; then
  # PSF2 with the same 256 glyphs, without and with a Unicode table (glyph n: code point n).
  psf2_header() {  # FLAGS
    printf '\x72\xb5\x4a\x86\x00\x00\x00\x00\x20\x00\x00\x00%b\x00\x01\x00\x00' "$1"
    printf '\x10\x00\x00\x00\x10\x00\x00\x00\x08\x00\x00\x00'
  }
  { psf2_header '\x00\x00\x00\x00'; head -c 4100 "$f/default8x16.psf" | tail -c +5; } >"$f/psf2"
  {
    psf2_header '\x01\x00\x00\x00'
    head -c 4100 "$f/default8x16.psf" | tail -c +5
    for ((n = 0; n < 256; n++)); do
      if ((n < 128)); then printf "\\x$(printf %02x $n)"; else
        printf "\\x$(printf %02x $((0xC0 | n >> 6)))\\x$(printf %02x $((0x80 | (n & 63))))"
      fi
      printf '\xff'
    done
  } >"$f/psf2-unicode"
  head -c 100 "$f/psf2" >"$f/psf2-cut-short"
  head -c 2000 "$f/default8x16.psf" >"$f/psf1-cut-short"
fi
printf '\x36\x04' >"$f/psf1-magic-only"
printf '\x72\xb5\x4a\x86\x00\x00\x00\x00\xff\xff\xff\xff\x00\x00\x00\x00\xff\xff\xff\xff' \
  >"$f/psf2-huge-header"
printf '\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03garbage' >"$f/gzip-garbage"
head -c 3000000 /dev/zero | gzip -c >"$f/gzip-past-the-limit"
: >"$f/empty"

t=$out/time
i=0
for text in 12:00:00 00:00:00 23:59:59.99 23:59:59.999999999 10:20:30.4 24:00:00 12:60:00 \
  12:00:60 1:2:3 12:00:00. 12:00:00.-1 ' 12:00:00' 12:00:00x 99999999999999999999:00:00 \
  -1:00:00 +1:00:00 nan inf --trace ''; do
  printf '%s' "$text" >"$t/$((i++))"
done

o=$out/options
i=0
for line in '--wav\0s.wav\0--trace\0t.jsonl' '--frames\0f\0--start-time\012:00:00' \
  '--break-at\0NaN' '--terminate-at\0nan' '--break-at\0inf' '--break-at\0-1' \
  '--terminate-at\01e308' '--wav\0--trace\0t.jsonl' '--trace\0--frames\0f' \
  '--memory\0640000\0--realtime\0--quiet' '--memory\0-1' '--memory\099999999999999999999' \
  '--start-time\0-1:00:00' '--video\0v.mp4' '--video\0v.avi' '--colour' '--help' '--version' \
  '--wav=s.wav' '--break-at=1.5' '-h' '--' 'stray'; do
  printf -- "$line" >"$o/$((i++))"
done
