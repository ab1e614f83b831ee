#!/usr/bin/env bash
# Start-up time and memory of the desktop program under Xvfb, next to the minimal wxWebView
# program (bench/min_webview.cpp), measured the same way in the same run:
# - start-up: from exec to the page's first command reaching the back end (the detection line
#   that check_claude_desktop writes to the log; the minimal program's one message);
# - memory: PSS of the whole process tree (the program and its WebKit processes) from
#   /proc/*/smaps_rollup, SETTLE seconds (default 3) after that first command;
# - both as medians of RUNS (default 10) interleaved pairs, and their ratios;
# - the start-up stages, when the desktop program was built with -DBRIMOR_BENCH_STAGES=ON;
# - verify_setup's time on a machine with nothing listening (through brimor-testhost).
#   bench/startup.sh [BUILD_DIR]     (default: build/; needs zelvane-brimor and bench_min_webview)
#   BASELINE=OTHER/zelvane-brimor bench/startup.sh BUILD_DIR   also runs an earlier build in the
#   same rounds, so that a change is weighed against the program before it under the same load
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${BRIMOR_BUILD_DIR:-$root/build}}" && pwd)
for p in zelvane-brimor bench/bench_min_webview; do
  [ -x "$build/$p" ] || { echo "startup.sh: $build/$p is not built" >&2; exit 1; }
done
if [ -z "${BRIMOR_BENCH_INNER:-}" ]; then
  export BRIMOR_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build"
fi
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$root/bench/startup.py" "$build"
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
