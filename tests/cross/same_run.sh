#!/usr/bin/env bash
# same_run.sh X86_64_BINARY OTHER_BINARY OUTDIR NAME EMULATOR [EMULATOR_ARGS...]: the bundled demo
# headless (opening, 2,000 frames, closing) on the x86-64 build and on another processor's build
# (NAME: aarch64, s390x, ...) run under EMULATOR (qemu-user); their captures, trace, output and
# exit status must be byte for byte the same.
set -euo pipefail
if [ $# -lt 5 ]; then
  echo "usage: same_run.sh X86_64_BINARY OTHER_BINARY OUTDIR NAME EMULATOR [EMULATOR_ARGS...]" >&2
  exit 2
fi
x86=$(realpath "$1"); other=$(realpath "$2"); out=$(realpath -m "$3"); name=$4
shift 4
assets=$(cd "$(dirname "$0")/../../assets" && pwd)
rm -rf "$out"
# Escape at 61.94 s of the modelled clock: the main loop has drawn 2,000 frames by then.
run() {
  local dir="$out/$1"; shift
  mkdir -p "$dir"
  cp "$assets/object.res" "$assets/intro.res" "$assets/exit.res" "$dir/"
  (cd "$dir" && VGASPIN_DISPLAY=headless VGASPIN_KEYS=61940:Esc VGASPIN_CAPTURE=cap \
     VGASPIN_TRACE=trace.jsonl "$@" </dev/null >stdout.txt 2>stderr.txt; echo $? >status.txt)
}
start=$(date +%s.%N)
run x86_64 "$x86" &
run "$name" "$@" "$other"
wait
seconds=$(echo "$(date +%s.%N) - $start" | bc)
if ! differences=$(diff -rq "$out/x86_64" "$out/$name"); then
  head -20 <<<"$differences" >&2
  for file in stdout.txt stderr.txt status.txt trace.jsonl; do
    diff "$out/x86_64/$file" "$out/$name/$file" 2>&1 | head -6 | cut -c1-200 >&2 || true
  done
  echo "same_run.sh: the $name run differs from the x86_64 run in $(wc -l <<<"$differences") files (both in $out)" >&2
  exit 1
fi
echo "same_run.sh: $name and x86_64 agree: $(ls "$out/$name/cap" | wc -l) captures, the trace, output and status" \
     "($(printf '%.0f' "$seconds") s under emulation)"
