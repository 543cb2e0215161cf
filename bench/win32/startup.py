#!/usr/bin/env python3
"""Start-up and footprint of quorvex.exe beside the bare window under Wine.

One Wine prefix with a persistent server, code page 936 (LANG=zh_CN.UTF-8),
on a private Xvfb display; the programs launched in turns, each round once,
each round in another order.
Start-up is the time from exec of `wine PROGRAM` to the X server's MapNotify
of its window (xev on the root window's substructure; the first window mapped
at least 500 x 500, not one of Wine's helpers); the footprint is the
process's resident set 1.5 s after its window mapped. Prints the medians and
the tool's ratio to the bare window.

  bench/win32/startup.py TOOL.exe BARE.exe [--before OLD.exe] [--rounds N] [--trace]

--before measures an earlier build of the tool in the same rounds; --trace
launches each program five times more with Wine's time stamps and prints
when (median ms after exec) each DLL was loaded and each OutputDebugString
marker came, to find where the time goes.
"""
import argparse
import os
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


class MapWatch:
    """The top-level windows the X server maps, each stamped when xev reports it."""

    def __init__(self, env):
        self.process = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.pending = b""
        self.sizes = {}
        time.sleep(0.5)
        self.drain(0)

    def drain(self, timeout):
        """Lines that came within `timeout` seconds, as (time, line)."""
        out = []
        deadline = time.monotonic() + timeout
        while True:
            left = max(0.0, deadline - time.monotonic())
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if not ready:
                return out
            chunk = os.read(self.process.stdout.fileno(), 65536)
            at = time.monotonic()
            self.pending += chunk
            while b"\n" in self.pending:
                line, self.pending = self.pending.split(b"\n", 1)
                out.append((at, line.decode(errors="replace")))
            if out and timeout == 0:
                return out

    def await_map(self, timeout=30):
        """When a window at least 500 x 500 (the program's, not one of Wine's helpers) was mapped."""
        deadline = time.monotonic() + timeout
        header = None
        while time.monotonic() < deadline:
            for at, line in self.drain(0.05):
                if line.endswith("event,") or " event," in line and not line.startswith(" "):
                    header = (line.split()[0], at)
                    continue
                if header is None:
                    continue
                kind, header_at = header
                header = None
                window = re.search(r"window (0x[0-9a-f]+)", line)
                size = re.search(r"width (\d+), height (\d+)", line)
                if not window:
                    continue
                if kind in ("CreateNotify", "ConfigureNotify") and size:
                    self.sizes[window.group(1)] = (int(size.group(1)), int(size.group(2)))
                elif kind == "MapNotify":
                    width, height = self.sizes.get(window.group(1), (0, 0))
                    if os.environ.get("BENCH_VERBOSE"):
                        print(f"mapped {window.group(1)} {width}x{height}", file=sys.stderr)
                    if width >= 500 and height >= 500:
                        return header_at
        return None

    def stop(self):
        self.process.kill()
        self.process.wait()


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("bare")
    parser.add_argument("--before")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--trace", action="store_true")
    args = parser.parse_args()

    xvfb, display = start_xvfb()
    scratch = tempfile.mkdtemp(prefix="quorvex-bench-wine-")
    env = dict(os.environ)
    env.update({"DISPLAY": display, "WINEPREFIX": os.path.join(scratch, "prefix"), "WINEDEBUG": "-all",
                "WINEDLLOVERRIDES": "mscoree,mshtml=", "LANG": "zh_CN.UTF-8"})
    for name in ("LC_ALL", "LC_CTYPE"):
        env.pop(name, None)
    try:
        subprocess.run(["wineboot", "-i"], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The server stays between launches, as it does on a desktop where Wine already runs.
        server = subprocess.Popen(["wineserver", "-p", "-f"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        watch = MapWatch(env)
        programs = {"quorvex.exe": os.path.abspath(args.tool), "bare window": os.path.abspath(args.bare)}
        if args.before:
            programs["before"] = os.path.abspath(args.before)
        times = {name: [] for name in programs}
        memory = {name: [] for name in programs}

        def launch(name, extra_env=None, log=None):
            launch_env = dict(env, **(extra_env or {}))
            watch.drain(0)
            exec_at = time.monotonic()
            process = subprocess.Popen(["wine", programs[name]], env=launch_env, stdout=subprocess.DEVNULL,
                                       stderr=log or subprocess.DEVNULL)
            mapped_at = watch.await_map()
            time.sleep(1.5)
            rss = resident_kib(process.pid)
            process.kill()
            process.wait()
            # Wine's server tidies up after the process: the next launch does not share that.
            time.sleep(1.0)
            return (mapped_at - exec_at) * 1000 if mapped_at else float("nan"), rss

        # Warm-up: the page cache, and a new prefix's first launches, which wait
        # about 10 s for the services wineboot left starting: until one is quick.
        for name in programs:
            for _ in range(10):
                if launch(name)[0] < 3000:
                    break
        names = list(programs)
        for round_number in range(args.rounds):
            # Each program in each place of the order in turn.
            shift = round_number % len(names)
            for name in names[shift:] + names[:shift]:
                ms, rss = launch(name)
                times[name].append(ms)
                memory[name].append(rss / 1024)
        if args.trace:
            for name in programs:
                phases = {}
                for i in range(5):
                    path = os.path.join(scratch, "trace.log")
                    with open(path, "w") as log:
                        launch(name, {"WINEDEBUG": "+timestamp,+debugstr,+loaddll"}, log)
                    first = None
                    for line in open(path, errors="replace"):
                        m = re.match(r'^(\d+\.\d+):.*?(?:Loaded L"[^"]*\\([^"\\]+)"|OutputDebugStringA "(T [^"]*)")', line)
                        if m:
                            t = float(m.group(1))
                            first = first if first is not None else t
                            phases.setdefault(m.group(2) or m.group(3), []).append((t - first) * 1000)
                print(name)
                for key, values in sorted(phases.items(), key=lambda kv: statistics.median(kv[1])):
                    print(f"   {statistics.median(values):7.1f} {key}")
        watch.stop()

        print(f"Under Wine, code page 936, persistent server, {args.rounds} launches each (medians):")
        print(f"{'':14}{'exec to mapped (ms)':>22}{'resident (MiB)':>18}")
        for name in programs:
            print(f"{name:14}{statistics.median(times[name]):22.0f}{statistics.median(memory[name]):18.1f}")
        if os.environ.get("BENCH_VERBOSE"):
            for name in programs:
                print(f"{name}: " + " ".join(f"{t:.0f}" for t in times[name]), file=sys.stderr)
        for name in programs:
            if name == "bare window":
                continue
            t = statistics.median(times[name]) / statistics.median(times["bare window"])
            m = statistics.median(memory[name]) / statistics.median(memory["bare window"])
            print(f"{name + ' / bare':14}{t:21.2f}x{m:17.2f}x")
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
