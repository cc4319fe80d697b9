#!/bin/bash
# Checks the links of the README and the guides: a relative link names a file of the tree, and a
# link to a heading (#anchor, or file.md#anchor) names a heading of that file, as GitHub makes
# the anchors (lower case, punctuation dropped, spaces as hyphens).
#
# Usage: links.sh SOURCE_DIR
set -u

src=$(cd "$1" && pwd)
failures=0

anchors() {
  awk '
    /^```/ { fence = !fence; next }
    fence { next }
    /^#+ / {
      h = $0; sub(/^#+ +/, "", h); h = tolower(h)
      gsub(/[^a-z0-9 _-]/, "", h); gsub(/ /, "-", h)
      print h
    }
  ' "$1"
}

documents=("$src/README.md")
for guide in "$src"/docs/*.md; do [ -f "$guide" ] && documents+=("$guide"); done

for document in "${documents[@]}"; do
  here=$(dirname "$document")
  name=${document#"$src"/}
  # Inline links and images, outside code: ](target)
  while read -r target; do
    case $target in http://* | https://* | mailto:*) continue ;; esac
    file=${target%%#*}
    anchor=
    [ "$file" = "$target" ] || anchor=${target#*#}
    if [ -z "$file" ]; then
      file=$document
    else
      file=$here/$file
    fi
    if [ ! -e "$file" ]; then
      echo "FAIL $name: the link ($target) names no file" >&2
      failures=$((failures + 1))
      continue
    fi
    if [ -n "$anchor" ] && ! anchors "$file" | grep -qxF "$anchor"; then
      echo "FAIL $name: the link ($target) names no heading" >&2
      failures=$((failures + 1))
    fi
  done < <(awk '/^```/ { fence = !fence; next } !fence' "$document" | grep -oE '\]\([^) ]+\)' | sed 's/^](//; s/)$//')
done

if [ $failures -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "links of ${#documents[@]} documents checked"
