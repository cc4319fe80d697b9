#!/usr/bin/env bash
# includes_test.sh: includes.sh over small trees of one file each, one case a line: the file, its
# include line, and whether the layout allows it.
set -uo pipefail
check=$(dirname "$0")/includes.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cases=(
  # file                      | include line                         | allowed
  "platform/vga/ports.cpp     |#include \"host/host.h\"              |no"
  "platform/dos/console.cpp   |#include \"display/display.h\"        |no"
  "platform/hooks.cpp         |#include \"capture/capture.h\"        |no"
  "platform/vga/vga.h         |#include \"platform/vga/state.h\"     |yes"
  "host/start.cpp             |#include \"display/display.h\"        |no"
  "host/settings.h            |#include \"capture/recorder.h\"       |no"
  "host/settings.h            |#include <capture/capture.h>          |no"
  "host/inspect/views.cpp     |#include \"engine/engine.h\"          |yes"
  "host/start.cpp             |#include <cstdio>                     |yes"
  "capture/consumer.cpp       |#include \"display/module.h\"         |no"
  "capture/gif.cpp            |#include \"picture/scale.h\"          |yes"
  "capture/consumer.cpp       |#include \"host/backend.h\"           |yes"
  "display/window/window.cpp  |#include \"capture/capture.h\"        |yes"
  "display/window/window.cpp  |#include \"capture/recorder.h\"       |no"
  "display/window/window.cpp  |  #  include \"capture/format.h\"     |no"
  "display/window/scale.cpp   |#include \"picture/scale.h\"          |yes"
  "picture/scale.cpp          |#include \"display/window/window.h\"  |no"
  "picture/scale.cpp          |#include \"host/host.h\"              |no"
  "engine/pipeline.cpp        |#include \"host/host.h\"              |no"
  "demo/main.cpp              |#include \"engine/engine.h\"          |yes"
  "model/loader.cpp           |#include \"capture/capture.h\"        |no"
  "host/start.cpp             |#include \"../display/display.h\"     |no"
  "capture/recorder.cpp       |#include \"format.h\"                 |no"
  "output/file.cpp            |#include \"host/host.h\"              |no"
  "host/start.cpp             |// #include \"display/display.h\"     |yes"
  "display/window/window.h    |#include <SDL.h>                      |yes"
  "display/window/window.cpp  |#include <SDL_syswm.h>                |yes"
  "display/terminal/tty.cpp   |#include <SDL2/SDL.h>                 |no"
  "host/keyboard.cpp          |#include <SDL_events.h>               |no"
  "capture/video.cpp          |#include <SDL.h>                      |no"
)

failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r file line expect <<<"$c"
  file=$(echo "$file" | xargs) expect=$(echo "$expect" | xargs)
  line=$(echo "$line" | sed 's/[[:space:]]*$//')
  tree="$work/src"
  rm -rf "$tree"
  mkdir -p "$tree/$(dirname "$file")"
  printf '// a file of the layout\n%s\n' "$line" >"$tree/$file"
  out=$("$check" "$tree" 2>&1)
  status=$?
  if [ "$expect" = yes ] && [ $status -ne 0 ]; then
    echo "FAIL: $file with '$line' is refused: $out"
    failed=1
  elif [ "$expect" = no ] && { [ $status -ne 1 ] || [[ "$out" != *"src/$file"* ]]; }; then
    echo "FAIL: $file with '$line' passes (status $status): $out"
    failed=1
  fi
done
[ $failed = 0 ] && echo "includes_test.sh: ${#cases[@]} cases as expected"
exit $failed
