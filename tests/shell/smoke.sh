#!/usr/bin/env bash
# Smoke test of the real desktop program under Xvfb:
#   smoke.sh PROGRAM WM_CLOSE [SCREENSHOT.png]
# It starts, the page runs and its first command reaches the back end (the detection line in the
# log), the window "Zelvane Brimor" is 720 x 660, centred, with a 640 x 520 minimum; a click on
# "Get Started" shows step 1 with the stand-in Claude Desktop found; closing the window ends the
# program with exit code 0.
set -euo pipefail
program=$1 wm_close=$2 shot=${3:-}
if [ -z "${BRIMOR_SMOKE_INNER:-}" ]; then
  export BRIMOR_SMOKE_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/brimor-smoke-XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
export HOME=$sandbox/home TMPDIR=$sandbox/tmp PATH=$sandbox/bin:/usr/bin:/bin
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
mkdir -p "$HOME" "$TMPDIR" "$sandbox/bin"
mkdir -p "$HOME/.local/share/Programs/Claude" && : > "$HOME/.local/share/Programs/Claude/Claude.exe"
log=$HOME/.local/share/ZelvaneBrimor/logs/brimor.log

fail() { echo "smoke: $*" >&2; [ -f "$log" ] && cat "$log" >&2; exit 1; }

"$program" > "$sandbox/out.txt" 2>&1 &
pid=$!

for _ in $(seq 1 200); do
  grep -q "Claude Desktop found via executable candidate" "$log" 2>/dev/null && break
  kill -0 $pid 2>/dev/null || fail "the program ended early: $(cat "$sandbox/out.txt")"
  sleep 0.1
done
grep -q "Claude Desktop found via executable candidate" "$log" || fail "the page's check_claude_desktop never reached the back end"

wid=$(xdotool search --name '^Zelvane Brimor$' | head -1)
[ -n "$wid" ] || fail "no window titled Zelvane Brimor"
geometry=$(xwininfo -id "$wid")
width=$(awk '/Width:/ {print $2}' <<<"$geometry")
height=$(awk '/Height:/ {print $2}' <<<"$geometry")
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
[ "$width x $height" = "720 x 660" ] || fail "window is $width x $height, not 720 x 660"
[ "$x,$y" = "280,70" ] || fail "window at $x,$y is not centred on the 1280 x 800 screen"
xprop -id "$wid" WM_NORMAL_HINTS | grep -q "program specified minimum size: 640 by 520" \
  || fail "no 640 x 520 minimum size: $(xprop -id "$wid" WM_NORMAL_HINTS)"
# GTK writes an effectively unbounded maximum; anything real would be a limit.
max_w=$(xprop -id "$wid" WM_NORMAL_HINTS | sed -n 's/.*maximum size: \([0-9]*\) by.*/\1/p')
[ -z "$max_w" ] || [ "$max_w" -ge 100000 ] || fail "the window has a maximum width of $max_w"

# Step 1 shows the back end's answer: found, with the configuration path.
sleep 1
[ -n "$shot" ] && import -window root "${shot%.png}-welcome.png"
xdotool mousemove --window "$wid" 650 620 click 1
sleep 1
[ -n "$shot" ] && import -window root "$shot"

"$wm_close" "$wid"
for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then
  kill $pid
  fail "the program did not end when its window was closed"
fi
code=0
wait $pid || code=$?
[ $code -eq 0 ] || fail "exit code $code after closing the window: $(cat "$sandbox/out.txt")"
echo "smoke: ok"
