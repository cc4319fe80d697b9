#!/usr/bin/env bash
# includes.sh SRC: checks that every #include under SRC (the program's src/ folder) follows the
# layout's arrows, and names each one that does not. Exit status 1 when any does, 2 on misuse.
#
# The arrows a folder may have (a folder always includes its own files):
#   platform        -> nothing else: the modelled machine knows nothing of the host
#   the original program's units (demo engine math3d model modex palette pcx)
#                   -> each other, platform
#   picture         -> nothing else: scaling shared by the window and the recorder
#   look            -> platform: the CRT look, shared by the window, the page and the recorder
#   host            -> platform, look (the setting's names), the program's units (the inspector reads them)
#   capture         -> host, platform, picture, look
#   display         -> host, platform, picture, look, and capture only through capture/capture.h
# Every other arrow is refused: platform -> host/display/capture, host -> display/capture,
# capture -> display, display -> the rest of capture. A folder not listed here is refused too,
# as is an include that does not name its folder (a bare or "../" path hides its arrow), and
# SDL's headers outside the window's files (display/window/).
set -uo pipefail

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: includes.sh SRC_FOLDER" >&2
  exit 2
fi
src=${1%/}

units="demo engine math3d model modex palette pcx"
declare -A allowed=(
  [platform]="platform"
  [picture]="picture"
  [look]="look platform"
  [host]="host platform look $units"
  [capture]="capture host platform picture look"
  [display]="display host platform picture look capture/capture.h"
)
for unit in $units; do allowed[$unit]="$units platform"; done
folders=" ${!allowed[*]} "

bad=0
refuse() {  # FILE:LINE, message
  echo "$1: $2"
  bad=1
}

while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  from=${rel%%/*}
  if [ "$from" = "$rel" ]; then
    refuse "src/$rel" "a file outside every folder of the layout"
    continue
  fi
  if [[ "$folders" != *" $from "* ]]; then
    refuse "src/$rel" "src/$from/ is not in the layout (tests/layout/includes.sh lists each folder's arrows)"
    continue
  fi
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]*)[\"\>] ]] || continue
    quote=${BASH_REMATCH[1]} path=${BASH_REMATCH[2]}
    to=${path%%/*}
    if [ "$quote" = "<" ] && [[ "$path" =~ ^(SDL2/)?SDL(_[a-z0-9_]+)?\.h$ ]]; then
      # SDL's headers stay in the window's files (SDL.h itself comes through display/window/window.h).
      [[ "$rel" == display/window/* ]] || refuse "src/$rel:$n" "<$path>: SDL's headers belong to the window's files (display/window/)"
      continue
    fi
    if [ "$quote" = "<" ]; then
      # A system header, unless it names one of the program's folders.
      [[ "$path" == */* && "$folders" == *" $to "* ]] || continue
    elif [[ "$path" != */* || "$to" == "." || "$to" == ".." ]]; then
      refuse "src/$rel:$n" "\"$path\" does not name its folder (write \"folder/file.h\")"
      continue
    fi
    [ "$to" = "$from" ] && continue
    ok=0
    for target in ${allowed[$from]}; do
      if [ "$target" = "$to" ] || [ "$target" = "$path" ]; then ok=1; break; fi
    done
    [ $ok = 1 ] || refuse "src/$rel:$n" "$from/ may not include $path (allowed: ${allowed[$from]})"
  done < "$file"
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

[ $bad = 0 ] || echo "includes.sh: the includes above break the layout's arrows"
exit $bad
