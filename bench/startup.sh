#!/usr/bin/env bash
# Start-up time of the desktop program under Xvfb: from exec to the page's first command reaching
# the back end (the detection line that check_claude_desktop writes to the log), ten runs, next
# to the minimal wxWebView program (bench/min_webview.cpp: exec to its one message) measured the
# same way in the same run. Prints both medians and their ratio.
#   bench/startup.sh [BUILD_DIR]     (default: build/; needs zelvane-brimor and bench_min_webview)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${BRIMOR_BUILD_DIR:-$root/build}}
runs=${RUNS:-10}
for p in zelvane-brimor bench/bench_min_webview; do
  [ -x "$build/$p" ] || { echo "startup.sh: $build/$p is not built" >&2; exit 1; }
done
if [ -z "${BRIMOR_BENCH_INNER:-}" ]; then
  export BRIMOR_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/brimor-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# One timed run: starts the program, polls for its marker line every 2 ms, prints milliseconds.
measure() {  # measure HOME MARKER-FILE PATTERN PROGRAM
  python3 - "$@" <<'PY'
import os, subprocess, sys, time
home, marker, pattern, program = sys.argv[1:5]
env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
env.update(HOME=home, TMPDIR=home, BENCH_MARK_FILE=marker)
start = time.monotonic()
p = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
elapsed = None
while time.monotonic() - start < 30:
    try:
        with open(marker, "rb") as f:
            if pattern.encode() in f.read():
                elapsed = (time.monotonic() - start) * 1000
                break
    except FileNotFoundError:
        pass
    if p.poll() is not None:
        break
    time.sleep(0.002)
p.terminate()
try:
    p.wait(5)
except subprocess.TimeoutExpired:
    p.kill()
print("nan" if elapsed is None else f"{elapsed:.1f}")
PY
}

median() { sort -n | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else printf "%.1f\n", (a[NR/2]+a[NR/2+1])/2}'; }

ours=() mins=()
for i in $(seq 1 "$runs"); do
  # A fresh profile each run for both programs: no warm web cache on either side.
  h=$work/ours-$i; mkdir -p "$h"
  ours+=("$(measure "$h" "$h/.local/share/ZelvaneBrimor/logs/brimor.log" "Claude Desktop not found" "$build/zelvane-brimor")")
  h=$work/min-$i; mkdir -p "$h"
  mins+=("$(measure "$h" "$h/mark.txt" "message" "$build/bench/bench_min_webview")")
done
echo "zelvane-brimor runs (ms):   ${ours[*]}"
echo "min_webview runs (ms):      ${mins[*]}"
m_ours=$(printf '%s\n' "${ours[@]}" | median)
m_min=$(printf '%s\n' "${mins[@]}" | median)
echo "median zelvane-brimor: $m_ours ms"
echo "median min_webview:    $m_min ms"
awk -v a="$m_ours" -v b="$m_min" 'BEGIN {printf "ratio: %.2f (goal: at most 1.20)\n", a / b}'
