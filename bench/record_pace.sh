#!/usr/bin/env bash
# record_pace.sh VGASPIN [RUNS]: figures of `make bench` that a test run on a shared machine
# cannot judge, printed with their targets and never failing:
#  - start-up: the wall time of `vgaspin --version` and of a headless run of the bundled demo
#    that ends at once (Escape at 0 ms: both sequences in the model's time), median and spread
#    of RUNS runs, beside an empty process started the same way;
#  - the recorder's pace: the window (on Xvfb) recording an MP4 while the object spins, RUNS
#    runs of 8 s: the share of page flips that land two retraces after the one before (the
#    model's numbering), and in how many runs the recorder left pictures out (it says so,
#    rather than slow the run).
set -euo pipefail
program=$(realpath "$1"); runs=${2:-5}
assets=$(cd "$(dirname "$0")/../assets" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$assets/object.res" "$assets/intro.res" "$assets/exit.res" "$work/"
cd "$work"

# Median and spread (lowest to highest) of the numbers on standard input.
summary() { python3 -c 'import sys,statistics as s; v=sorted(float(x) for x in sys.stdin); print(f"{s.median(v):.{sys.argv[1]}f} (spread {v[0]:.{sys.argv[1]}f} to {v[-1]:.{sys.argv[1]}f}, {len(v)} runs)")' "$1"; }
seconds() { local from; from=$(date +%s%N); "$@" >/dev/null 2>&1 </dev/null || true; echo "($(date +%s%N) - $from) / 1000000" | bc -l; }

echo "start-up, ms:"
echo "  --version:                         $(for _ in $(seq "$runs"); do seconds "$program" --version; done | summary 1)"
echo "  headless demo ended at once:       $(for _ in $(seq "$runs"); do seconds env VGASPIN_DISPLAY=headless VGASPIN_KEYS=0:Esc "$program"; done | summary 1)"
# An empty process started as the headless run is (through env): the floor of the lines above.
echo "  env /bin/true, for comparison:     $(for _ in $(seq "$runs"); do seconds env /bin/true; done | summary 1)"

if ! command -v xvfb-run >/dev/null; then
  echo "recorder's pace: skipped (needs xvfb-run)"
  exit 0
fi
pace() {
  rm -f trace.jsonl run.mp4
  VGASPIN_DISPLAY=window VGASPIN_TRACE=trace.jsonl VGASPIN_RECORD=run.mp4 \
    xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '"$0" & pid=$!; sleep 14; kill -TERM $pid; wait $pid' \
    "$program" </dev/null >/dev/null 2>stderr.txt || true
  local behind=0
  grep -q "falls behind" stderr.txt && behind=1
  python3 - "$behind" <<'PY'
import json, sys
shows = [json.loads(line) for line in open("trace.jsonl") if '"ev":"show"' in line]
spin = [s for s in shows if 6500 <= s["t"] <= 12500]
flips, two, last = 0, 0, None
for s in spin:
    if last is not None and s["start"] != last["start"]:
        flips += 1
        two += s["retrace"] - last["retrace"] == 2
    if last is None or s["start"] != last["start"]:
        last = s
print(f"{100 * two / max(flips, 1):.1f} {sys.argv[1]}")
PY
}
results=$(for _ in $(seq "$runs"); do pace; done)
echo "recorder's pace, MP4 from the window while the object spins:"
echo "  flips two retraces apart, %:       $(awk '{print $1}' <<<"$results" | summary 1)   target: at least 98"
echo "  runs that left pictures out:       $(awk '{n += $2} END {print n}' <<<"$results") of $runs   target: none on a quiet machine"
