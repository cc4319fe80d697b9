#!/bin/bash
# Runs the shell blocks of the README and the guides as a user would, from the clone's root, and
# checks that each ends with status 0 and makes the files it says it makes.
#
# Usage: commands.sh SOURCE_DIR BUILD_DIR
#
# The root is a scratch folder beside the build: every entry of the source tree as a link, and
# build/release the build under test, so that `build/release/vgaspin` is the program being tested
# and the files a block makes land in the scratch folder, not in the source tree.
#
# A block is a fence of ```sh (run as written) or ```sh example (needs a window, a terminal, a
# browser or an installation, so it runs in a checking way: vgaspin headless, with a key that ends
# the run unless the block gives its own keys, and make as `make -n`). A line
# `<!-- makes: PATH ... -->` right after a block names the files or folders it must make; none of
# them may exist before the block runs.
set -u

src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
documents=(README.md)
for guide in "$src"/docs/*.md; do [ -f "$guide" ] && documents+=("docs/${guide##*/}"); done

root=$(mktemp -d "$build/docs-commands.XXXXXX")
trap 'rm -rf "$root"' EXIT
for entry in "$src"/* "$src"/.[!.]*; do
  name=${entry##*/}
  [ -e "$entry" ] || continue
  case $name in build | .git) continue ;; esac
  ln -s "$entry" "$root/$name"
done
mkdir "$root/build"
ln -s "$build" "$root/build/release"

# Nothing here may open a window or wait for a terminal.
unset DISPLAY WAYLAND_DISPLAY
export MANPAGER=cat PAGER=cat

failures=0
blocks=0
fail() {
  echo "FAIL $1" >&2
  failures=$((failures + 1))
}

# Splits a document into its blocks: for each, a file of its lines and a line of
# "KIND LINE MAKES..." in the index.
extract() {
  awk -v out="$2" '
    function flush() { if (kind != "") printf "%s %d %s\n", kind, start, makes >> (out "/index"); kind = ""; makes = "" }
    inside && /^```[ \t]*$/ { inside = 0; closed = NR; next }
    inside { print > (out "/" n ".sh"); next }
    /^```sh( example)?[ \t]*$/ {
      flush(); n++; inside = 1; start = NR
      kind = ($0 ~ /example/) ? "example" : "run"
      printf "" > (out "/" n ".sh")
      next
    }
    /^```(bash|shell|console|zsh)/ { print FILENAME ":" NR ": a shell block is marked sh or sh example" > "/dev/stderr"; bad = 1 }
    NR == closed + 1 && /^<!-- makes: .* -->$/ {
      line = $0; sub(/^<!-- makes: /, "", line); sub(/ -->$/, "", line); makes = line
    }
    END { flush(); if (inside) { print FILENAME ": the block at line " start " is not closed" > "/dev/stderr"; exit 1 }; if (bad) exit 1 }
  ' "$1"
}

# The checking form of an example block: vgaspin headless, make without running anything.
as_example() {
  sed -E -e 's/--display=[a-z]+/--display=headless/g' \
         -e 's/VGASPIN_DISPLAY=[a-z]+/VGASPIN_DISPLAY=headless/g' \
         -e 's/^make( |$)/make -n\1/' "$1"
}

for document in "${documents[@]}"; do
  [ -f "$src/$document" ] || { fail "$document: missing"; continue; }
  parts=$(mktemp -d "$root/.blocks.XXXXXX")
  : > "$parts/index"
  extract "$src/$document" "$parts" || fail "$document: its blocks cannot be read"
  n=0
  while read -r kind line makes; do
    n=$((n + 1))
    blocks=$((blocks + 1))
    where="$document:$line"
    script="$parts/$n.sh"
    for path in $makes; do
      [ ! -e "$root/$path" ] || fail "$where: $path is there before the block runs"
    done
    if [ "$kind" = example ]; then
      as_example "$parts/$n.sh" > "$parts/$n.checked.sh"
      script="$parts/$n.checked.sh"
    fi
    log="$parts/$n.log"
    if [ "$kind" = example ]; then
      (cd "$root" && VGASPIN_DISPLAY=headless VGASPIN_KEYS=1000:Esc \
        timeout 300 bash -e -o pipefail "$script") < /dev/null > "$log" 2>&1
    else
      (cd "$root" && timeout 300 bash -e -o pipefail "$script") < /dev/null > "$log" 2>&1
    fi
    status=$?
    if [ $status -ne 0 ]; then
      fail "$where: the $kind block ended with status $status"
      sed 's/^/    | /' "$script" >&2
      tail -n 20 "$log" | sed 's/^/    > /' >&2
      continue
    fi
    before=$failures
    for path in $makes; do
      if [ -d "$root/$path" ]; then
        [ -n "$(ls -A "$root/$path")" ] || fail "$where: $path is an empty folder"
      elif [ ! -s "$root/$path" ]; then
        fail "$where: $path was not made"
      fi
    done
    [ $failures -ne $before ] || echo "ok $where ($kind)"
  done < "$parts/index"
done

[ $blocks -gt 0 ] || fail "no shell blocks found in ${documents[*]}"
if [ $failures -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
