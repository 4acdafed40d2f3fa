#!/usr/bin/env bash
# Fails, naming each include, when a host room includes a sibling room. The hosts stand side by
# side on one floor (src/host/common/):
#   common/           includes no host room
#   capture/, web/    include themselves and common/
#   live/             includes itself (window/ and terminal/ too) and common/
#   live/window/, live/terminal/   include themselves, live/'s own files and common/
# Usage: check-host-rooms.sh [SRC] (default: the tree's src/).
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
cd "$src"

allowed() {  # ROOM INCLUDED: whether a file of ROOM may include "host/INCLUDED"
  local room=$1 included=$2
  case $included in common/*) return 0 ;; esac
  case $room in
    common) return 1 ;;
    live/window | live/terminal)
      [[ $included == "$room"/* ]] && return 0
      [[ $included == live/* && $included != live/*/* ]] && return 0
      return 1 ;;
    *) [[ $included == "$room"/* ]] ;;
  esac
}

bad=0
while IFS= read -r -d '' file; do
  relative=${file#host/}
  case $relative in
    live/window/* | live/terminal/*) room=${relative%/*} ;;
    */*) room=${relative%%/*} ;;
    *) continue ;;
  esac
  while IFS= read -r line; do
    included=${line#*\"host/}
    included=${included%%\"*}
    if ! allowed "$room" "$included"; then
      echo "$file includes host/$included: the host rooms stand on common/, never on each other" >&2
      bad=1
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"host/' "$file" || true)
done < <(find host -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ "$bad" -ne 0 ]; then exit 1; fi
echo "host rooms: no room includes a sibling"
