#!/usr/bin/env bash
# displays.sh BUILD_DIR [BASE_BUILD_DIR]: what the displays cost while the demonstration spins in
# real time — the window under Xvfb and the terminal's three ways of drawing in a pty of 80x24
# (processor share, wake-ups a second, the flip interval's spread), then the browser page's script
# (BUILD_DIR/../web when it was built). With a second build, the two interleaved, round by round.
# Figures only: the machine is shared, so they go beside their targets and never fail the run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
a=$(realpath -sm "$1"); b=${2:+$(realpath -sm "$2")}
python3 "$here/displays.py" --rounds "${ROUNDS:-3}" --seconds "${SECONDS_EACH:-10}" "$a/vgaspin" ${b:+"$b/vgaspin"}
web_a=$(realpath -sm "$a/../web"); web_b=${b:+$(realpath -sm "$b/../web")}
if [ -f "$web_a/vgaspin.wasm" ] && [ -d "$here/../tests/web/node_modules/playwright-core" ]; then
  node "$here/page.mjs" --rounds "${ROUNDS:-3}" --seconds "${SECONDS_EACH:-10}" "$web_a" ${web_b:+"$web_b"}
else
  echo "browser page: not measured (build the page with 'make web' and the tests' playwright-core first)"
fi
