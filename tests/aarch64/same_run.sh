#!/usr/bin/env bash
# same_run.sh X86_64_BINARY AARCH64_BINARY OUTDIR: the bundled demo headless (opening, 2,000
# frames, closing) on both builds, the ARM one under qemu-user; their captures, trace, output and
# exit status must be byte for byte the same.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: same_run.sh X86_64_BINARY AARCH64_BINARY OUTDIR" >&2
  exit 2
fi
x86=$(realpath "$1"); arm=$(realpath "$2"); out=$(realpath -m "$3")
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
run x86_64 "$x86" &
run aarch64 qemu-aarch64 -L /usr/aarch64-linux-gnu "$arm"
wait
if ! diff -r "$out/x86_64" "$out/aarch64"; then
  echo "same_run.sh: the aarch64 run differs from the x86_64 run (both in $out)" >&2
  exit 1
fi
echo "same_run.sh: aarch64 and x86_64 agree: $(ls "$out/aarch64/cap" | wc -l) captures, the trace, output and status"
