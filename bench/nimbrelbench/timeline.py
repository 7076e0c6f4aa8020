"""The start-up timeline from the spawn to the first request, read from the
kernel's tracer: uprobes on a few calls of the program and its libraries and
the scheduler's exec and fork events, recorded system-wide by `perf record`
on CLOCK_MONOTONIC, the clock of the spawn and of the fixture's log. A uprobe
costs the traced process a few microseconds a hit and only calls made a few
times are probed, so the traced start is the start as it is; the report says
how far it moved."""

import os
import select
import shutil
import signal
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

from .programs import start
from .progress import log

GROUP = "nimbench"
# (event, library or None for the program itself, function, on return)
PROBES = [
    ("main", None, "main", False),
    ("app_run", "libgio-2.0.so.0", "g_application_run", False),
    ("gtk_init", "libgtk-4.so.1", "gtk_init", False),
    ("gtk_init_done", "libgtk-4.so.1", "gtk_init", True),
    ("set_child", "libgtk-4.so.1", "gtk_window_set_child", False),
    ("set_child_done", "libgtk-4.so.1", "gtk_window_set_child", True),
    ("load_uri", "libwebkitgtk-6.0.so.4", "webkit_web_view_load_uri", False),
    ("load_uri_done", "libwebkitgtk-6.0.so.4", "webkit_web_view_load_uri", True),
    ("run_js", "libwebkitgtk-6.0.so.4", "webkit_web_view_evaluate_javascript", False),
    ("present", "libgtk-4.so.1", "gtk_window_present", False),
    ("render", "libgtk-4.so.1", "gsk_renderer_render", False),
]

# The milestones as the report lists them: (title, how to find it). An event
# name stands for its first hit in the program's own process; "exec:NAME" for
# the first exec in the tree of a program whose file name ends in NAME.
MILESTONES = [
    ("the program's exec", "exec:self"),
    ("main()", "main"),
    ("g_application_run", "app_run"),
    ("gtk_init begins", "gtk_init"),
    ("gtk_init ends", "gtk_init_done"),
    ("first script asked of the view", "run_js"),
    ("load_uri begins", "load_uri"),
    ("first bwrap exec", "exec:bwrap"),
    ("load_uri ends", "load_uri_done"),
    ("gtk_window_set_child begins", "set_child"),
    ("gtk_window_set_child ends", "set_child_done"),
    ("gtk_window_present", "present"),
    ("WebKitNetworkProcess exec", "exec:WebKitNetworkProcess"),
    ("WebKitWebProcess exec", "exec:WebKitWebProcess"),
    ("first frame rendered", "render"),
    ("window mapped (MapNotify)", "figure:mapped"),
    ("first request at the server", "figure:first"),
]


def libraries(binary):
    """The shared objects `binary` links, by name, as the loader finds them."""
    found = {}
    out = subprocess.run(["ldd", str(binary)], capture_output=True, text=True, timeout=30).stdout
    for line in out.splitlines():
        name, _, rest = line.strip().partition(" => ")
        if rest.startswith("/"):
            found[name] = rest.split(" (")[0]
    return found


class Probes:
    """The uprobes, added for the phase and removed after: those in the
    libraries once (they fire in every process that calls them), `main` once
    for each program, as main_NAME."""

    def __init__(self, binaries):
        self.added, self.missing = [], []
        libs = {}
        for binary in binaries.values():
            libs.update(libraries(binary))
        wanted = [(f"main_{name}", str(binary), "main", False) for name, binary in binaries.items()]
        wanted += [(event, libs.get(lib), function, returns) for event, lib, function, returns in PROBES if lib]
        for event, target, function, returns in wanted:
            probe = f"{GROUP}:{event}={function}" + ("%return" if returns else "")
            done = target and subprocess.run(["perf", "probe", "-q", "-x", target, "-a", probe],
                                             capture_output=True, text=True, timeout=60).returncode == 0
            (self.added if done else self.missing).append(event)

    @staticmethod
    def remove():
        subprocess.run(["perf", "probe", "-q", "-d", f"{GROUP}:*"], capture_output=True, timeout=60)


def can_trace():
    """None when perf can record uprobes and scheduler events here, else why not."""
    if not shutil.which("perf"):
        return "perf is not installed"
    if os.geteuid() != 0:
        return "uprobes and system-wide tracing need root"
    if not Path("/sys/kernel/tracing/uprobe_events").exists() and not Path("/sys/kernel/debug/tracing/uprobe_events").exists():
        return "the kernel's tracer has no uprobe_events"
    return None


class Recording:
    """perf record -a on CLOCK_MONOTONIC, enabled only once it is ready."""

    def __init__(self, work):
        self.data = work / "perf.data"
        self.control, self.ack = work / "ctl", work / "ack"
        for fifo in (self.control, self.ack):
            if fifo.exists():
                fifo.unlink()
            os.mkfifo(fifo)
        self.proc = subprocess.Popen(
            ["perf", "record", "-q", "-a", "-k", "CLOCK_MONOTONIC", "-D", "-1",
             "--control", f"fifo:{self.control},{self.ack}", "-o", str(self.data),
             "-e", "sched:sched_process_exec", "-e", "sched:sched_process_fork", "-e", f"{GROUP}:*"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if not self.command("enable"):
            self.stop()
            raise RuntimeError("perf record did not start: " + (self.proc.stderr.read() or "no word"))

    def command(self, word, timeout_s=30.0):
        """Sends `word` to perf and waits for its ack: True once it came."""
        deadline = time.monotonic() + timeout_s
        ack = os.open(self.ack, os.O_RDONLY | os.O_NONBLOCK)
        try:
            control = None
            while control is None and time.monotonic() < deadline and self.proc.poll() is None:
                try:
                    control = os.open(self.control, os.O_WRONLY | os.O_NONBLOCK)
                except OSError:  # perf has not opened its end yet
                    time.sleep(0.02)
            if control is None:
                return False
            os.write(control, (word + "\n").encode())
            os.close(control)
            while time.monotonic() < deadline and self.proc.poll() is None:
                ready, _, _ = select.select([ack], [], [], 0.1)
                if ready and os.read(ack, 64):
                    return True
            return False
        finally:
            os.close(ack)

    def stop(self):
        if self.proc.poll() is None:
            self.command("disable", 5.0)
            self.proc.send_signal(signal.SIGINT)
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(timeout=10)

    def events(self):
        """(time ns, pid, parent or None, event, detail) in time order."""
        out = subprocess.run(["perf", "script", "-i", str(self.data), "--ns", "-F", "pid,time,event,trace"],
                             capture_output=True, text=True, timeout=120).stdout
        found = []
        for line in out.splitlines():
            # "  1234 12345.123456789: sched:sched_process_exec: filename=/usr/bin/bwrap pid=1234 old_pid=1234"
            parts = line.split(None, 3)
            if len(parts) < 3 or not parts[0].isdigit():
                continue
            pid, stamp, event = int(parts[0]), parts[1].rstrip(":"), parts[2].rstrip(":")
            detail = parts[3] if len(parts) > 3 else ""
            seconds, _, fraction = stamp.partition(".")
            ns = int(seconds) * 1_000_000_000 + int(fraction.ljust(9, "0")[:9])
            found.append((ns, pid, event, detail))
        return sorted(found)


def fields(detail):
    return dict(word.split("=", 1) for word in detail.split() if "=" in word)


def milestones(events, root, t0, figures):
    """Each milestone's time in ms after the spawn, for the tree under `root`."""
    tree = {root}
    first = {}
    for ns, pid, event, detail in events:
        if event == "sched:sched_process_fork":
            f = fields(detail)
            if int(f.get("pid", -1)) in tree:
                tree.add(int(f.get("child_pid", -1)))
            continue
        if pid not in tree:
            continue
        if event == "sched:sched_process_exec":
            name = fields(detail).get("filename", "")
            key = "exec:self" if pid == root and "exec:self" not in first and "taskset" not in name else \
                "exec:" + Path(name).name
            first.setdefault(key, ns)
        elif event.startswith(GROUP + ":") and pid == root:
            # perf names a return probe EVENT__return
            name = event.split(":", 1)[1].removesuffix("__return")
            first.setdefault("main" if name.startswith("main_") else name, ns)
    times = {}
    for title, key in MILESTONES:
        if key.startswith("figure:"):
            value = figures.get(key.split(":", 1)[1])
            times[title] = value
        else:
            times[title] = (first[key] - t0) / 1e6 if key in first else None
    return times


def measure_timeline(args, content, names, rounds, screen):
    """The timeline of each program in `names` over `rounds` traced starts,
    alternated; returns {name: {milestone: [ms, ...]}} and why it did not run."""
    why = can_trace()
    if why:
        log(f"  timeline skipped: {why}")
        return {}, why
    binaries = {"nimbrel": args.build / "bin" / "nimbrel", "floor": args.build / "bench" / "nimbrel_floor"}
    names = [n for n in names if n in binaries]
    work = Path(tempfile.mkdtemp(prefix="nimbrel-bench-timeline-"))
    result = {n: {t: [] for t, _ in MILESTONES} for n in names}
    Probes.remove()  # any left by a run that was cut short
    try:
        probes = Probes({n: binaries[n] for n in names})
        if probes.missing:
            log("  timeline: no probe for " + ", ".join(probes.missing))
        for r in range(rounds):
            for name in (names if r % 2 == 0 else names[::-1]):
                recording = Recording(work)
                try:
                    run, fixture, figures = start(args, content, name, screen)
                    try:
                        time.sleep(0.5)
                    finally:
                        run.stop()
                        fixture.close()
                finally:
                    recording.stop()
                if not figures:
                    continue
                times = milestones(recording.events(), run.root(), run.t0, figures)
                for title, value in times.items():
                    if value is not None:
                        result[name][title].append(value)
                log(f"  timeline {name:8} " + "  ".join(
                    f"{key.split(':')[-1]} {times[title]:.0f}" for title, key in MILESTONES if times[title] is not None))
    finally:
        Probes.remove()
        shutil.rmtree(work, ignore_errors=True)
    return result, None


def report_timeline(timeline, results):
    """The table of the timeline: the median of each milestone, Nimbrel beside
    the floor, and the step from the milestone before."""
    names = [n for n in ("nimbrel", "floor") if n in timeline]
    if not names:
        return []
    med = {n: {t: statistics.median(v) if v else None for t, v in timeline[n].items()} for n in names}
    out = ["Start-up timeline, from just before the spawn (ms, medians of the traced starts; uprobes and the "
           "scheduler's events through `perf record` on CLOCK_MONOTONIC; a step is the time since the row above "
           "that both programs reached):", ""]
    out.append("| Milestone | " + " | ".join(f"{n} | step" for n in names) + (" | Nimbrel − floor |" if len(names) == 2 else " |"))
    out.append("|---|" + "---|---|" * len(names) + ("---|" if len(names) == 2 else ""))
    previous = {n: 0.0 for n in names}
    for title, _ in MILESTONES:
        values = [med[n][title] for n in names]
        if all(v is None for v in values):
            continue
        cells = []
        for n, v in zip(names, values):
            cells.append("—" if v is None else f"{v:.1f}")
            cells.append("—" if v is None else f"{v - previous[n]:+.1f}")
        gap = ""
        if len(names) == 2:
            gap = " | " + ("—" if None in values else f"{values[0] - values[1]:+.1f}")
        out.append(f"| {title} | " + " | ".join(cells) + gap + " |")
        for n, v in zip(names, values):
            if v is not None:
                previous[n] = v
    out.append("")
    for n in names:
        traced = [timeline[n][t] for t, k in MILESTONES if k in ("figure:mapped", "figure:first")]
        plain = [results.get(n, {}).get(k, []) for k in ("mapped", "first")]
        if all(traced) and all(plain):
            out.append(f"- {n}: traced starts mapped {statistics.median(traced[0]):.0f} ms and first request "
                       f"{statistics.median(traced[1]):.0f} ms, against {statistics.median(plain[0]):.0f} and "
                       f"{statistics.median(plain[1]):.0f} ms untraced in this run.")
    out.append("")
    return out
