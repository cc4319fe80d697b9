#!/bin/sh
# Runs every fuzz target for SECONDS in parallel, each on its corpus (the seeds in the tree,
# the bundled data files, and what earlier runs found), and prints one line of figures each.
# Usage: run.sh BUILD_DIR SECONDS. Fails when any target finds an input that breaks a guarantee.
set -u
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
status=0

# name:corpus:dictionary:bundled seeds:longest input
targets="fuzz_object:object:object:object.res:16384
fuzz_object_frames:object:object:object.res:16384
fuzz_pcx_bitmap:pcx:pcx:intro.res exit.res:16384
fuzz_pcx_page:pcx:pcx:intro.res exit.res:16384
fuzz_pcx_merge:pcx:pcx:intro.res exit.res:16384
fuzz_mesh:mesh:mesh::16384"

mkdir -p "$build/findings"
while IFS=: read -r name kind dict seeds maxlen; do
  work="$build/corpus/$name"
  mkdir -p "$work"
  for seed in $seeds; do cp "$root/assets/$seed" "$work/bundled-$seed"; done
  "$build/tests/fuzz/$name" -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 \
    -dict="$here/$dict.dict" -use_value_profile=1 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name-" "$work" "$here/corpus/$kind" >"$build/$name.log" 2>&1 &
  echo $! >"$build/$name.pid"
done <<END
$targets
END

for name in $(echo "$targets" | cut -d: -f1); do
  if wait "$(cat "$build/$name.pid")"; then result="no finding"; else result="FINDING (see $build/$name.log)"; status=1; fi
  log="$build/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(echo "$last" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')
  ft=$(echo "$last" | sed -n 's/.*ft: \([0-9]*\).*/\1/p')
  corp=$(echo "$last" | sed -n 's/.*corp: \([0-9]*\)\/.*/\1/p')
  echo "$name: ${runs:-?} runs in ${time:-?} s, cov ${cov:-?}, ft ${ft:-?}, corpus ${corp:-?}: $result"
done
exit $status
