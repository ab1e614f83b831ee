"""The measurements behind bench/startup.sh (which runs this under Xvfb); see there for usage.

Pairs of runs, one of each program, interleaved and in alternating order, so that load from
elsewhere on the machine hits both sides alike. Each run gets a fresh profile (no warm web
cache), is timed from exec to its marker line, and SETTLE seconds after that marker the PSS of
its whole process tree (the program and every process below it: WebKit's web and network
processes) is read from /proc/PID/smaps_rollup.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1]
runs = int(os.environ.get("RUNS", "10"))
settle = float(os.environ.get("SETTLE", "3"))
ours_bin = os.path.join(build, "zelvane-brimor")
# BASELINE=PATH: another zelvane-brimor (an earlier build) run in the same pairs, to weigh a change
# against the program before it under the same load.
base_bin = os.environ.get("BASELINE")
min_bin = os.path.join(build, "bench", "bench_min_webview")
testhost = os.path.join(build, "brimor-testhost")
work = tempfile.mkdtemp(prefix="brimor-bench-", dir=os.environ.get("TMPDIR"))


def clean_env(home):
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env.update(HOME=home, TMPDIR=home)
    return env


def process_tree(root):
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The name field may hold spaces and parentheses: the fields after it start at the last ')'.
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(name))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def pss_by_process(root):
    """{process name: PSS in KiB} over the tree below root (same names summed)."""
    out = {}
    for pid in process_tree(root):
        try:
            with open(f"/proc/{pid}/comm") as f:
                comm = f.read().strip()
            with open(f"/proc/{pid}/smaps_rollup") as f:
                kib = next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
        except (OSError, StopIteration):
            continue
        out[comm] = out.get(comm, 0) + kib
    return out


def read_stages(path):
    stages = {}
    try:
        with open(path) as f:
            for line in f:
                at, _, stage = line.rstrip("\n").partition("\t")
                stages.setdefault(stage, float(at))  # first occurrence: a repeated stage keeps its first time
    except FileNotFoundError:
        pass
    return stages


def run_once(program, tag, i):
    """(ms from exec to the marker or None, {process: PSS KiB}, {stage: ms})."""
    home = os.path.join(work, f"{tag}-{i}")
    os.makedirs(home)
    if tag != "min":
        marker, pattern = os.path.join(home, ".local/share/ZelvaneBrimor/logs/brimor.log"), b"Claude Desktop not found"
    else:
        marker, pattern = os.path.join(home, "mark.txt"), b"message"
    stages_file = os.path.join(home, "stages.tsv")
    env = clean_env(home)
    env.update(BENCH_MARK_FILE=marker, BENCH_STAGES_FILE=stages_file)
    env["BENCH_T0_MS"] = f"{time.time() * 1000:.3f}"
    start = time.monotonic()
    p = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = None
    while time.monotonic() - start < 30:
        try:
            with open(marker, "rb") as f:
                if pattern in f.read():
                    elapsed = (time.monotonic() - start) * 1000
                    break
        except FileNotFoundError:
            pass
        if p.poll() is not None:
            break
        time.sleep(0.002)
    memory = {}
    if elapsed is not None:
        time.sleep(settle)
        memory = pss_by_process(p.pid)
    p.terminate()
    try:
        p.wait(5)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    time.sleep(0.3)  # let the WebKit children go before the next run
    return elapsed, memory, read_stages(stages_file)


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else float("nan")


def fmt(v, digits=1):
    return "-" if v != v else f"{v:.{digits}f}"


programs = {"ours": ours_bin, "min": min_bin}
if base_bin:
    programs["base"] = base_bin
results = {t: [] for t in programs}
for tag, program in programs.items():  # page cache and font cache warm for every side alike
    run_once(program, "warm-" + tag, 0)
tags = list(programs)
for i in range(runs):
    order = tags[i % len(tags):] + tags[:i % len(tags)]
    if i % 2:
        order.reverse()
    for tag in order:
        results[tag].append(run_once(programs[tag], tag, i))

times = {t: [r[0] for r in results[t]] for t in results}
mem_total = {t: [sum(r[1].values()) / 1024 if r[1] else None for r in results[t]] for t in results}
print(f"runs: {runs} interleaved pairs, memory read {settle:g} s after the first command")
print("zelvane-brimor start-up (ms):", " ".join(fmt(v) for v in times["ours"]))
print("min_webview start-up (ms):   ", " ".join(fmt(v) for v in times["min"]))
t_ours, t_min = median(times["ours"]), median(times["min"])
print(f"median start-up: zelvane-brimor {fmt(t_ours)} ms, min_webview {fmt(t_min)} ms")
print(f"start-up ratio: {t_ours / t_min:.3f} (goal: at most 1.05)")
print("zelvane-brimor memory (MiB): ", " ".join(fmt(v) for v in mem_total["ours"]))
print("min_webview memory (MiB):    ", " ".join(fmt(v) for v in mem_total["min"]))
m_ours, m_min = median(mem_total["ours"]), median(mem_total["min"])
print(f"median memory (PSS of the process tree): zelvane-brimor {fmt(m_ours)} MiB, min_webview {fmt(m_min)} MiB")
print(f"memory ratio: {m_ours / m_min:.3f} (goal: at most 1.10)")
if base_bin:
    t_base, m_base = median(times["base"]), median(mem_total["base"])
    print("baseline start-up (ms):      ", " ".join(fmt(v) for v in times["base"]))
    print(f"baseline ({base_bin}): start-up {fmt(t_base)} ms, ratio {t_base / t_min:.3f}; "
          f"memory {fmt(m_base)} MiB, ratio {m_base / m_min:.3f}")
labels = {"ours": "zelvane-brimor", "min": "min_webview", "base": "baseline"}
for tag in programs:
    label = labels[tag]
    names = sorted({n for r in results[tag] for n in r[1]})
    parts = [f"{n} {fmt(median([r[1].get(n, 0) / 1024 for r in results[tag] if r[1]]))}" for n in names]
    print(f"  {label} by process (median MiB): " + ", ".join(parts))

# The stage table: median time of each stage since exec, in the order the desktop program reaches them.
stage_rows = {}
for tag in results:
    for r in results[tag]:
        for stage, at in r[2].items():
            stage_rows.setdefault(stage, {t: [] for t in programs})[tag].append(at)
if any(rows["ours"] for rows in stage_rows.values()):
    print("start-up stages (median ms since exec):")
    extra = f" {'baseline':>10}" if base_bin else ""
    print(f"  {'stage':<58} {'zelvane-brimor':>14} {'min_webview':>12}{extra}")
    ordered = sorted(stage_rows.items(), key=lambda kv: median(kv[1]["ours"] or kv[1]["min"] or kv[1].get("base")))
    for stage, rows in ordered:
        extra = f" {fmt(median(rows['base'] or [None])):>10}" if base_bin else ""
        print(f"  {stage:<58} {fmt(median(rows['ours'] or [None])):>14} {fmt(median(rows['min'] or [None])):>12}{extra}")
else:
    print("start-up stages: not recorded (configure a build with -DBRIMOR_BENCH_STAGES=ON for them)")

# verify_setup on a machine with nothing listening: a fresh profile, no tools installed.
if os.access(testhost, os.X_OK):
    took, answer = [], ""
    for i in range(3):
        home = os.path.join(work, f"verify-{i}")
        os.makedirs(home)
        start = time.monotonic()
        done = subprocess.run([testhost, "invoke", "verify_setup"], env=clean_env(home),
                              capture_output=True, text=True, timeout=120)
        took.append((time.monotonic() - start) * 1000)
        answer = (done.stdout or done.stderr).strip()
        if done.returncode != 0 and "not" in answer.lower() and "verify_setup" in answer:
            took = None
            break
    if took is None:
        print(f"verify_setup: not in this build ({answer})")
    else:
        print(f"verify_setup with no listener: {fmt(median(took))} ms "
              f"(median of 3: {' '.join(fmt(t) for t in took)}; bound: 1500 ms plus the nlm run)")
else:
    print("verify_setup: brimor-testhost is not built (BRIMOR_BUILD_TESTS=OFF)")

subprocess.run(["rm", "-rf", work])
