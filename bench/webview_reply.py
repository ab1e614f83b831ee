#!/usr/bin/env python3
"""A get_logs-sized answer through the desktop web view, the part bench_get_logs does not see.

The answer script the shell runs (the reply's JSON text as an ASCII string literal, the same
bytes as its js_string for valid UTF-8) is handed to the web view by brimor_webview_probe; the
page then reads the text with JSON.parse, as the bridge does. Prints the time from handing the
script over to the page's report, next to an empty script's round trip, in MB/s of reply text.
    xvfb-run -a bench/webview_reply.py [BUILD_DIR] [MIB]     (defaults build/, 100)
"""
import json
import os
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
mib = int(sys.argv[2]) if len(sys.argv) > 2 else 100
probe_bin = os.path.join(build, "tests", "shell", "brimor_webview_probe")
if not os.access(probe_bin, os.X_OK):
    sys.exit(f"webview_reply.py: {probe_bin} is not built")

lines = [
    "[2026-12-16 05:35:05.123] INFO Updated Claude Desktop config at C:\\Users\\name\\AppData\\Roaming\\Claude\\claude_desktop_config.json\n",
    "[2026-12-16 05:35:05.456] WARN npm said: \"ERR! network\" \u2014 retrying in 2 s (tab\there)\n",
    "[2026-12-16 05:35:06.789] INFO Vault \u00ab\u30c8\u30fc\u30c8\u00bb found under /home/name/Documents/\U0001F4DA notes\n",
]
per_round = "".join(lines)
log = per_round * ((mib << 20) // len(per_round.encode()) + 1)
reply = json.dumps({"content": log, "offset": len(log.encode()), "path": "/home/name/brimor.log"},
                   ensure_ascii=False, separators=(",", ":"))
literal = json.dumps(reply, ensure_ascii=True)

home = tempfile.mkdtemp(prefix="brimor-bench-")
env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
env.update(HOME=home, TMPDIR=home)
probe = subprocess.Popen([probe_bin], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
if probe.stdout.readline().strip() != "loaded":
    sys.exit("webview_reply.py: the probe's page did not load")
time.sleep(1)


def run(script, tag):
    t = time.perf_counter()
    probe.stdin.write(script + "\n")  # one line: the literal holds no line break
    probe.stdin.flush()
    while True:
        line = probe.stdout.readline()
        if not line:
            sys.exit("webview_reply.py: the probe ended")
        if line.startswith("{") and json.loads(line).get("tag") == tag:
            return (time.perf_counter() - t) * 1000, json.loads(line)


empty, _ = run("window.__BRIMOR__.invoke('probe',{tag:'empty'})", "empty")
# Two steps, so that the script's evaluation and JSON.parse are told apart.
evaluated, _ = run("window.__brimor_reply=" + literal + ";window.__BRIMOR__.invoke('probe',{tag:'eval'})", "eval")
parsed, report = run("const t=performance.now();const v=JSON.parse(window.__brimor_reply);"
                     "window.__BRIMOR__.invoke('probe',{tag:'parse',ms:performance.now()-t,n:v.content.length})", "parse")
mb = len(reply.encode()) / 1e6
print(f"reply text {mb:.1f} MB, script {len(literal) / 1e6:.1f} MB; empty script round trip {empty:.0f} ms")
print(f"  script handed over to evaluated   {evaluated:8.0f} ms {mb / (evaluated / 1000):6.0f} MB/s")
print(f"  JSON.parse in the page            {report['ms']:8.0f} ms")
print(f"  both                              {evaluated + report['ms']:8.0f} ms {mb / ((evaluated + report['ms']) / 1000):6.0f} MB/s")
probe.stdin.close()
probe.wait()
