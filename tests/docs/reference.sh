#!/bin/bash
# The settings, the trace's events and the exit statuses are written in three places: the user
# guide, the manual page and the program's --help. Checks that the three say the same, and that the
# trace of real runs holds exactly the events the guide lists.
#
# Usage: reference.sh SOURCE_DIR PROGRAM
set -u

src=$1
program=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
guide=$src/docs/user-guide.md
page=$src/man/vgaspin.1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The first column's entries (in backticks or bare) of the table under the guide's heading "## $1".
guide_column() {
  awk -v heading="## $1" '
    $0 == heading { inside = 1; next }
    inside && /^## / { exit }
    inside && /^\| / {
      split($0, cell, "|"); entry = cell[2]
      gsub(/[ `]/, "", entry)
      if (entry != "" && entry !~ /^-+$/ && entry != "Variable" && entry != "Event" && entry != "Status") print entry
    }
  ' "$guide" | sort -u
}

# The tags (the line after each .TP, its font request taken off) of the page's section "$1".
page_tags() {
  awk -v section="$1" '
    /^\.SH / { name = $0; sub(/^\.SH +/, "", name); gsub(/"/, "", name); inside = (name == section); next }
    inside && tag { tag = 0; sub(/^\.B[IR]? +/, ""); gsub(/"/, ""); print $1; next }
    inside && /^\.TP/ { tag = 1 }
  ' "$page" | sort -u
}

# Compares two lists, naming what each lacks.
agree() {
  local what=$1 left=$2 right=$3 leftName=$4 rightName=$5
  if [ ! -s "$left" ]; then
    echo "FAIL $what: none found in $leftName" >&2
    failures=$((failures + 1))
    return
  fi
  local only
  only=$(comm -23 "$left" "$right" | tr '\n' ' ')
  [ -z "$only" ] || { echo "FAIL $what: in $leftName, not in $rightName: $only" >&2; failures=$((failures + 1)); }
  only=$(comm -13 "$left" "$right" | tr '\n' ' ')
  [ -z "$only" ] || { echo "FAIL $what: in $rightName, not in $leftName: $only" >&2; failures=$((failures + 1)); }
}

"$program" --help > "$work/help" 2>&1 || { echo "FAIL $program --help ended with status $?" >&2; exit 1; }

guide_column "Settings" > "$work/guide-settings"
page_tags "ENVIRONMENT" > "$work/page-settings"
grep -o 'VGASPIN_[A-Z_]*' "$work/help" | sort -u > "$work/help-settings"
agree "settings" "$work/guide-settings" "$work/page-settings" "the user guide" "the manual page"
agree "settings" "$work/guide-settings" "$work/help-settings" "the user guide" "--help"

guide_column "Exit status" > "$work/guide-statuses"
page_tags "EXIT STATUS" > "$work/page-statuses"
sed -n '/^Exit status:/,/^[^ ]*$/p' "$work/help" | sed 's/^Exit status://' | grep -oE '\b[0-9]+\b' | sort -u \
  > "$work/help-statuses"
agree "exit statuses" "$work/guide-statuses" "$work/page-statuses" "the user guide" "the manual page"
agree "exit statuses" "$work/guide-statuses" "$work/help-statuses" "the user guide" "--help"

guide_column "Trace events" > "$work/guide-events"
page_tags "TRACE" > "$work/page-events"
agree "trace events" "$work/guide-events" "$work/page-events" "the user guide" "the manual page"

# Two runs that between them write every event: the bundled demo, and a folder without an object
# file (the program's message, its key wait, status 1).
mkdir "$work/empty"
(cd "$work" && "$program" --demo --display=headless --keys=9000:Esc --trace=demo.jsonl) \
  < /dev/null > /dev/null 2>&1 || { echo "FAIL the demo run ended with status $?" >&2; failures=$((failures + 1)); }
(cd "$work/empty" && "$program" --display=headless --trace=../refused.jsonl) < /dev/null > /dev/null 2>&1
status=$?
[ $status -eq 1 ] || { echo "FAIL the run without object.res ended with status $status, not 1" >&2; failures=$((failures + 1)); }
cat "$work/demo.jsonl" "$work/refused.jsonl" 2>/dev/null | grep -o '"ev":"[^"]*"' | sed 's/"ev":"//; s/"$//' \
  | sort -u > "$work/run-events"
agree "trace events" "$work/guide-events" "$work/run-events" "the user guide" "the traces of two runs"

if [ $failures -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "settings: $(tr '\n' ' ' < "$work/guide-settings")"
echo "trace events: $(tr '\n' ' ' < "$work/guide-events")"
echo "exit statuses: $(tr '\n' ' ' < "$work/guide-statuses")"
