#!/usr/bin/env python3
"""Measures Nimbrel against Chromium, Epiphany and the floor (the engine alone).

Run by bench/run inside an X display with a window manager and one session
bus for the whole run, as a desktop has. Standard library only. Every program
gets a fresh HOME and runtime directory and loads the same fixture, served
here on 127.0.0.1, one server per program run; the server logs each request
with time.monotonic_ns(), the clock the helpers print (CLOCK_MONOTONIC).
"""

import argparse
import http.server
import os
import queue
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

CLK_TCK = os.sysconf("SC_CLK_TCK")
LOADED = "/loaded"
SETTLE_S = 3.0
LOAD_TIMEOUT_S = 30.0
PROGRAMS = ["nimbrel", "floor", "chromium", "epiphany"]
# Image entries of the catalogue and the paths they ask for.
IMAGE_ENTRIES = [
    ("MnuEastCONUS_US_IR", "/GIFS/ECIR.JPG"),
    ("MnuSatellite", "/satellite_images/national.jpg"),
    ("MnuWeather", "/forecasts/graphical/images/conus/Wx3_conus.png"),
    ("MnuSurfaceAnalysis", "/sfc/90fbw.gif"),
]

# ---------------------------------------------------------------- fixture

RESOURCES = [
    "/css/wrh.css",
    "/js/wrh.js",
    "/images/wrh/noaa_logo.png",
    "/images/wrh/nws_logo.png",
    "/images/wrh/hazards_map.gif",
    "/images/wrh/goes_west_ir.jpg",
    "/images/wrh/radar_mosaic.png",
]


def start_page():
    offices = ["Seattle", "Portland", "Pendleton", "Medford", "Eureka", "San Francisco", "Sacramento",
               "Hanford", "Los Angeles", "San Diego", "Reno", "Elko", "Las Vegas", "Phoenix", "Tucson",
               "Flagstaff", "Salt Lake City", "Boise", "Pocatello", "Missoula", "Great Falls", "Billings",
               "Glasgow", "Spokane"]
    hazards = ["Winter Storm Warning", "Wind Advisory", "Red Flag Warning", "Flood Watch",
               "High Surf Advisory", "Dense Fog Advisory", "Heat Advisory", "Frost Advisory"]
    rows = "\n".join(
        f'<tr class="r{i % 2}"><td><a href="/{o.lower().replace(" ", "")}/">{o}</a></td>'
        f'<td class="hz{i % len(hazards)}">{hazards[i % len(hazards)]}</td>'
        f"<td>until {(i * 7) % 12 + 1}:00 PM PST {['Mon', 'Tue', 'Wed'][i % 3]}</td>"
        f'<td><a href="/wwa/{i}.html">details</a></td></tr>' for i, o in enumerate(offices * 3))
    menu = "\n".join(f'<li><a href="/{s.lower()}/">{s}</a><ul>' +
                     "".join(f'<li><a href="/{s.lower()}/{j}/">{s} product {j}</a></li>' for j in range(8)) +
                     "</ul></li>" for s in ["Forecasts", "Climate", "Radar", "Satellite", "Hydrology",
                                            "Fire", "Marine", "Aviation", "Education", "About"])
    text = " ".join(["A strong Pacific storm system will bring heavy mountain snow, gusty winds and "
                     "widespread valley rain to the region through the weekend."] * 12)
    return f"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<title>NWS Western Region Headquarters</title>
<link rel="stylesheet" href="/css/wrh.css">
<script src="/js/wrh.js"></script>
</head><body>
<div id="header"><img src="/images/wrh/noaa_logo.png" width="85" height="78" alt="NOAA">
<h1>National Weather Service<br>Western Region Headquarters</h1>
<img src="/images/wrh/nws_logo.png" width="85" height="78" alt="NWS"></div>
<ul id="menu">{menu}</ul>
<div id="main">
<div class="map"><h2>Current Watches, Warnings and Advisories</h2>
<img src="/images/wrh/hazards_map.gif" width="640" height="498" alt="Hazards map"></div>
<div class="side"><h2>Satellite</h2><img src="/images/wrh/goes_west_ir.jpg" width="320" height="240" alt="GOES West IR">
<h2>Radar</h2><img src="/images/wrh/radar_mosaic.png" width="320" height="240" alt="Radar mosaic"></div>
<h2>Regional Weather Story</h2><p>{text}</p>
<table id="wwa"><tr><th>Office</th><th>Hazard</th><th>Expires</th><th></th></tr>
{rows}
</table></div>
<div id="footer">US Dept of Commerce, National Oceanic and Atmospheric Administration,
National Weather Service, Western Region Headquarters, Salt Lake City, Utah</div>
</body></html>
"""


def stylesheet():
    rules = [f".hz{i} {{ color: #{(i * 3001) % 0xffffff:06x}; font-weight: bold; }}" for i in range(8)]
    rules += [f"#menu li:nth-child({i}) > a {{ background: #{(0x1f3f7f + i * 0x050505):06x}; }}"
              for i in range(1, 80)]
    return "\n".join([
        "body { font-family: Arial, Helvetica, sans-serif; margin: 0; background: #fff; color: #222; }",
        "#header { background: linear-gradient(#0b3d91, #1e5bbf); color: #fff; padding: 8px; display: flex; }",
        "#header h1 { flex: 1; text-align: center; font-size: 22px; }",
        "#menu { list-style: none; margin: 0; padding: 0; background: #1e3f7f; display: flex; flex-wrap: wrap; }",
        "#menu > li { position: relative; } #menu a { color: #fff; padding: 6px 10px; display: block; }",
        "#menu ul { display: none; position: absolute; list-style: none; background: #e8eef8; }",
        "#menu li:hover ul { display: block; } #menu ul a { color: #123; }",
        "#main { padding: 10px; } .map { float: left; } .side { float: right; width: 330px; }",
        "#wwa { clear: both; border-collapse: collapse; width: 100%; } #wwa td, #wwa th { border: 1px solid #ccc; }",
        ".r0 { background: #f4f7fb; } #footer { font-size: 11px; color: #666; padding: 10px; }",
    ] + rules) * 4


def script():
    functions = "\n".join(
        f"function wrhPanel{i}(root) {{ var items = root.querySelectorAll('.hz{i % 8}');"
        f" for (var k = 0; k < items.length; k++) {{ items[k].title = 'Hazard {i} ' + k; }}"
        f" return items.length * {i + 1}; }}" for i in range(300))
    return functions + """
var wrhCounts = [];
document.addEventListener('DOMContentLoaded', function () {
  for (var i = 0; i < 300; i++) wrhCounts.push(window['wrhPanel' + i](document));
});
window.addEventListener('load', function () { new Image().src = '%s?' + Date.now(); });
""" % LOADED


def make_images(directory):
    """One real-sized image of each type, made once by ImageMagick."""
    specs = {
        ".jpg": ["-seed", "7", "-size", "1280x960", "plasma:fractal", "-attenuate", "0.3", "+noise",
                 "Gaussian", "-quality", "85"],
        ".gif": ["-seed", "8", "-size", "900x700", "plasma:fractal", "-blur", "0x4", "+dither", "-colors", "24"],
        ".png": ["-seed", "9", "-size", "800x600", "plasma:fractal", "-blur", "0x4", "+dither", "-colors", "32"],
    }
    images = {}
    for ext, args in specs.items():
        path = directory / ("fixture" + ext)
        if not path.exists():
            subprocess.run(["/usr/bin/convert", *args, str(path)], check=True, timeout=120)
        images[ext] = path.read_bytes()
    return images


class Fixture:
    """The site on 127.0.0.1, one server per program run, logging every request."""

    def __init__(self, content):
        self.log = []
        self.lock = threading.Lock()
        fixture = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            timeout = 30

            def do_GET(self):
                now = time.monotonic_ns()
                path = self.path.split("?", 1)[0]
                with fixture.lock:
                    fixture.log.append((now, path))
                status, kind, body = content.get(path)
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-cache")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, args=(0.05,), daemon=True)
        self.thread.start()

    @property
    def host(self):
        return "127.0.0.1:%d" % self.server.server_address[1]

    @property
    def url(self):
        return "http://%s/" % self.host

    def first(self, path, after=0):
        with self.lock:
            return next((t for t, p in self.log if p == path and t >= after), None)

    def count(self, path, after=0):
        with self.lock:
            return sum(1 for t, p in self.log if p == path and t >= after)

    def wait_for(self, path, timeout, after=0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            t = self.first(path, after)
            if t is not None:
                return t
            time.sleep(0.01)
        return None

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Content:
    def __init__(self, images):
        self.images = images
        self.pages = {"/": ("text/html; charset=utf-8", start_page().encode()),
                      "/css/wrh.css": ("text/css", stylesheet().encode()),
                      "/js/wrh.js": ("application/javascript", script().encode())}

    def get(self, path):
        if path in self.pages:
            return (200, *self.pages[path])
        ext = os.path.splitext(path)[1].lower()
        ext = ".jpg" if ext == ".jpeg" else ext
        if ext in self.images:
            kind = {".jpg": "image/jpeg", ".gif": "image/gif", ".png": "image/png"}[ext]
            return 200, kind, self.images[ext]
        if path == LOADED:
            return 204, "text/plain", b""
        return 404, "text/plain", b"Not found"


# ---------------------------------------------------------------- processes

def proc_table():
    """pid -> (ppid, comm, cpu ticks of itself and its reaped children)."""
    table = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            raw = Path("/proc", name, "stat").read_text()
        except OSError:
            continue
        comm = raw[raw.index("(") + 1:raw.rindex(")")]
        fields = raw[raw.rindex(")") + 2:].split()
        table[int(name)] = (int(fields[1]), comm, sum(int(f) for f in fields[11:15]))
    return table


def tree(root, table=None):
    """The program and all its descendants: its web, network and other helpers."""
    table = table or proc_table()
    children = {}
    for pid, (ppid, _, _) in table.items():
        children.setdefault(ppid, []).append(pid)
    found, todo = [], [root] if root in table else []
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def pss_kb(pid):
    try:
        text = Path("/proc", str(pid), "smaps_rollup").read_text()
    except OSError:
        return 0
    match = re.search(r"^Pss:\s+(\d+) kB", text, re.M)
    return int(match.group(1)) if match else 0


def fd_count(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return 0


def cpu_ticks(root):
    table = proc_table()
    return sum(table[pid][2] for pid in tree(root, table))


def snapshot(root):
    table = proc_table()
    pids = tree(root, table)
    return {"pss": sum(pss_kb(p) for p in pids), "fds": sum(fd_count(p) for p in pids),
            "procs": len(pids), "parts": sorted(((table[p][1], pss_kb(p)) for p in pids), key=lambda x: -x[1])}


# ---------------------------------------------------------------- programs

class Launch:
    """One program with a fresh HOME and runtime directory."""

    def __init__(self, args, name, fixture, extra=(), pipes=False):
        self.name, self.fixture = name, fixture
        self.home = Path(tempfile.mkdtemp(prefix="nimbrel-bench-%s-" % name))
        runtime = self.home / "run"
        runtime.mkdir(mode=0o700)
        config = self.home / ".config"
        (config / "nimbrel").mkdir(parents=True)
        self.settings = config / "nimbrel" / "endpoints.ini"
        self.settings.write_text("[endpoints]\n" + "".join("%s=%s\n" % (k, fixture.host) for k in args.keys))
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env.update(HOME=str(self.home), XDG_RUNTIME_DIR=str(runtime), XDG_CONFIG_HOME=str(config),
                   XDG_CACHE_HOME=str(self.home / ".cache"), XDG_DATA_HOME=str(self.home / ".local/share"),
                   XDG_STATE_HOME=str(self.home / ".local/state"), NO_AT_BRIDGE="1", GTK_A11Y="none", GDK_BACKEND="x11",
                   LANG="C.UTF-8")
        argv = self.command(args, list(extra))
        self.errors = open(self.home / "stderr.log", "wb")
        self.t0 = time.monotonic_ns()
        self.proc = subprocess.Popen(argv, env=env, stderr=self.errors,
                                     stdout=subprocess.PIPE if pipes else subprocess.DEVNULL,
                                     stdin=subprocess.PIPE if pipes else subprocess.DEVNULL, text=True)
        self.lines = queue.Queue()
        if pipes:
            threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.proc.stdout:
            self.lines.put(line.strip())

    def command(self, args, extra):
        url = self.fixture.url
        if self.name == "nimbrel":
            return [str(args.build / "bin" / "nimbrel")]
        if self.name == "floor":
            return [str(args.build / "bench" / "nimbrel_floor"), url, *extra]
        if self.name == "driver":
            return [str(args.build / "bench" / "nimbrel_driver"), str(args.build / "bin"), str(self.settings), *extra]
        if self.name == "chromium":
            flags = ["--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--disable-quic", "--password-store=basic",
                     "--user-data-dir=%s" % (self.home / "chromium")]
            if os.geteuid() == 0:
                flags.append("--no-sandbox")
            return ["chromium", *flags, "--app=" + url]
        if self.name == "epiphany":
            return ["epiphany", "--private-instance", "--profile=%s" % (self.home / "epiphany"), url]
        raise ValueError(self.name)

    def root(self):
        return self.proc.pid

    def readline(self, timeout):
        """The helper's next line of its own ("nav ...", "ready ..."), or None."""
        deadline = time.monotonic() + timeout
        while (left := deadline - time.monotonic()) > 0:
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return None
            if line.startswith(("nav ", "ready ")):
                return line
        return None

    def stop(self):
        helpers = tree(self.proc.pid)
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            self.proc.wait(timeout=8)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(timeout=10)
        # Helpers still there a moment later get killed, one pid at a time.
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and any(Path("/proc", str(p)).exists() for p in helpers):
            time.sleep(0.05)
        table = proc_table()
        for pid in helpers:
            if pid in table and pid != self.proc.pid:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.errors.close()
        self.fixture.close()
        shutil.rmtree(self.home, ignore_errors=True)


def start(args, content, name):
    """Starts a program on a fresh server; returns it with its start-up figures, or None."""
    fixture = Fixture(content)
    run = Launch(args, name, fixture)
    loaded = fixture.wait_for(LOADED, LOAD_TIMEOUT_S)
    figures = None
    if loaded is not None:
        first = fixture.first("/")
        last = max(fixture.first(r) or loaded for r in RESOURCES)
        figures = {"first": (first - run.t0) / 1e6, "last": (last - run.t0) / 1e6, "loaded": loaded}
    else:
        log(f"  {name}: the start page did not load within {LOAD_TIMEOUT_S:.0f} s")
    return run, figures


# ---------------------------------------------------------------- measurements

def measure_start(args, content, name, results, parts):
    run, figures = start(args, content, name)
    try:
        if figures:
            time.sleep(SETTLE_S)
            snap = snapshot(run.root())
            results[name]["first"].append(figures["first"])
            results[name]["last"].append(figures["last"])
            results[name]["pss"].append(snap["pss"] / 1024)
            parts[name] = snap["parts"]
            log(f"  {name:9} first {figures['first']:7.1f} ms  last {figures['last']:7.1f} ms  "
                f"PSS {snap['pss'] / 1024:6.1f} MB in {snap['procs']} processes")
    finally:
        run.stop()


def measure_idle(args, content, order, seconds, results):
    runs = [start(args, content, name) for name in order]
    try:
        if not all(f for _, f in runs):
            return
        time.sleep(SETTLE_S)
        before = [cpu_ticks(run.root()) for run, _ in runs]
        time.sleep(seconds)
        after = [cpu_ticks(run.root()) for run, _ in runs]
        for (run, _), b, a in zip(runs, before, after):
            share = 100.0 * (a - b) / CLK_TCK / seconds
            results[run.name]["idle"].append(share)
        log("  idle   " + "  ".join(f"{run.name} {results[run.name]['idle'][-1]:.3f} %" for run, _ in runs))
    finally:
        for run, _ in runs:
            run.stop()


def image_page(address):
    # The page Nimbrel writes for an image entry, byte for byte.
    return "\r\n".join(["<head>", '<META HTTP-EQUIV="Expires" CONTENT="0">',
                        '<META HTTP-EQUIV="Pragma" CONTENT="no-cache">', f"<title>{address}</title>",
                        "</head>", "<body>", f'<p align="center"><img border="0" src="{address}"></p>',
                        "</body>", ""])


def measure_switch(args, content, name, results):
    fixture = Fixture(content)
    count = str(args.switches)
    pages = []
    if name == "nimbrel":
        run = Launch(args, "driver", fixture, ["switch", count, *(e for e, _ in IMAGE_ENTRIES)], pipes=True)
        paths = dict(IMAGE_ENTRIES)
    else:
        for entry, path in IMAGE_ENTRIES:
            page = Path(tempfile.gettempdir()) / f"nimbrel-bench-{fixture.server.server_address[1]}-{entry}.htm"
            page.write_text(image_page(f"http://{fixture.host}{path}"))
            pages.append(page)
        extra = [str(pages[i % len(pages)]) for i in range(args.switches)]
        run = Launch(args, "floor", fixture, extra, pipes=True)
        paths = {str(p): path for p, (_, path) in zip(pages, IMAGE_ENTRIES)}
    times = []
    try:
        deadline = time.monotonic() + LOAD_TIMEOUT_S + args.switches * 5
        while time.monotonic() < deadline and len(times) < args.switches:
            line = run.readline(max(0.1, deadline - time.monotonic()))
            if not line:
                break
            tag, ns, key = line.split(" ", 2)
            if tag != "nav":
                continue
            got = fixture.wait_for(paths[key], 10, after=int(ns))
            if got is not None:
                times.append((got - int(ns)) / 1e6)
        results[name]["switch"].extend(times)
        if times:
            log(f"  switch {name:9} {len(times)} switches, median {statistics.median(times):6.1f} ms")
        if len(times) < args.switches:
            log(f"  switch {name}: only {len(times)} of {args.switches} image requests arrived")
    finally:
        run.stop()
        for page in pages:
            page.unlink(missing_ok=True)


def measure_soak(args, content):
    fixture = Fixture(content)
    run = Launch(args, "driver", fixture, ["soak", str(args.cycles)], pipes=True)
    soak = {}
    try:
        if run.readline(LOAD_TIMEOUT_S + 10) != "ready before":
            log("  soak: the start page did not load")
            return soak
        soak["before"] = snapshot(run.root())
        soak["before"]["selffds"] = fd_count(run.root())
        mark = time.monotonic_ns()
        started = time.monotonic()
        run.proc.stdin.write("go\n")
        run.proc.stdin.flush()
        line = run.readline(args.cycles * 11 + 30) or ""
        soak["seconds"] = time.monotonic() - started
        if not line.startswith("ready after"):
            log("  soak: the driver did not finish")
            return soak
        _, _, done, missed = line.split()
        soak["after"] = snapshot(run.root())
        soak["after"]["selffds"] = fd_count(run.root())
        soak["done"], soak["missed"] = int(done), int(missed)
        soak["requests"] = fixture.count("/", after=mark)
        run.proc.stdin.write("go\n")
        run.proc.stdin.flush()
        b, a = soak["before"], soak["after"]
        log(f"  soak   {soak['done']} cycles ({soak['missed']} without a load), {soak['requests']} page requests, "
            f"{soak['seconds']:.0f} s; PSS {b['pss'] / 1024:.1f} -> {a['pss'] / 1024:.1f} MB, "
            f"fds {b['fds']} -> {a['fds']}, processes {b['procs']} -> {a['procs']}")
    finally:
        run.stop()
    return soak


# ---------------------------------------------------------------- report

def log(text):
    print(text, flush=True)


def stats(values):
    return (min(values), statistics.median(values), max(values)) if values else None


def report(args, results, parts, soak, started):
    rows = [("Start-up to first request (ms)", "first", "%.0f"),
            ("Start-up to last resource request (ms)", "last", "%.0f"),
            ("Memory: PSS of the tree after load (MB)", "pss", "%.1f"),
            ("Idle: CPU over %d s (%% of one core)" % args.idle, "idle", "%.3f"),
            ("Page switch: choice to image request (ms)", "switch", "%.1f")]
    names = {"nimbrel": "Nimbrel", "floor": "floor", "chromium": "Chromium", "epiphany": "Epiphany"}
    med = {(p, k): stats(results[p][k])[1] for p in PROGRAMS for _, k, _ in rows if results[p][k]}

    def cell(p, k, fmt):
        s = stats(results[p][k])
        return "—" if not s else (fmt % s[1]) + " (" + (fmt % s[0]) + "–" + (fmt % s[2]) + ")"

    def ratio(p, k, ref):
        a, b = med.get((p, k)), med.get((ref, k))
        return "—" if a is None or not b else "%.2f" % (a / b)

    out = []
    out.append(f"Run of {time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} cores, {args.rounds} rounds "
               f"(programs alternated round by round, order rotated each round), {args.switches} switches a "
               f"round, {args.cycles} refresh cycles. Cells: median (min–max).")
    out.append("")
    out.append("| Figure | " + " | ".join(names[p] for p in PROGRAMS) + " |")
    out.append("|---|" + "---|" * len(PROGRAMS))
    for title, k, fmt in rows:
        out.append(f"| {title} | " + " | ".join(cell(p, k, fmt) for p in PROGRAMS) + " |")
    out.append("")
    out.append("Ratios of the medians, to Chromium / to the floor:")
    out.append("")
    out.append("| Figure | " + " | ".join(names[p] for p in PROGRAMS) + " |")
    out.append("|---|" + "---|" * len(PROGRAMS))
    for title, k, _ in rows:
        out.append(f"| {title} | " + " | ".join(f"{ratio(p, k, 'chromium')} / {ratio(p, k, 'floor')}"
                                                 for p in PROGRAMS) + " |")
    out.append("")
    if soak.get("after"):
        b, a = soak["before"], soak["after"]
        growth = 100.0 * (a["pss"] - b["pss"]) / b["pss"]
        out.append(f"Unattended hours: {soak['done']} idle-refresh cycles driven by Tick() in {soak['seconds']:.0f} s "
                   f"({soak['missed']} without a finished load, {soak['requests']} start-page requests at the server).")
        out.append("")
        out.append("| | before | after | growth |")
        out.append("|---|---|---|---|")
        out.append(f"| PSS of the tree (MB) | {b['pss'] / 1024:.1f} | {a['pss'] / 1024:.1f} | {growth:+.1f} % |")
        out.append(f"| descriptors, the tree | {b['fds']} | {a['fds']} | {a['fds'] - b['fds']:+d} |")
        out.append(f"| descriptors, the program | {b['selffds']} | {a['selffds']} | {a['selffds'] - b['selffds']:+d} |")
        out.append(f"| processes | {b['procs']} | {a['procs']} | {a['procs'] - b['procs']:+d} |")
        out.append("")
        for when, snap in (("before", b), ("after", a)):
            out.append(f"- PSS MB by process {when}: " + ", ".join(f"{c} {kb / 1024:.1f}" for c, kb in snap["parts"]))
        out.append("")
    out.append("Targets:")
    out.append("")
    for text, met in targets(med, soak):
        out.append(f"- {'met' if met else 'MISSED' if met is not None else 'not measured'}: {text}")
    out.append("")
    out.append("Where the memory goes (last round, PSS MB by process):")
    out.append("")
    for p in PROGRAMS:
        if p in parts:
            out.append(f"- {names[p]}: " + ", ".join(f"{c} {kb / 1024:.1f}" for c, kb in parts[p]))
    out.append("")
    out.append(f"Whole run: {(time.monotonic() - started) / 60:.1f} minutes.")
    return "\n".join(out)


def targets(med, soak):
    def m(p, k):
        return med.get((p, k))

    def check(cond):
        try:
            return bool(cond())
        except TypeError:
            return None

    n = lambda k: m("nimbrel", k)
    yield (f"start-up to first request ≤ 1.1 × floor, below Chromium and Epiphany "
           f"({n('first') or 0:.0f} ms vs floor {m('floor', 'first') or 0:.0f}, Chromium {m('chromium', 'first') or 0:.0f}, "
           f"Epiphany {m('epiphany', 'first') or 0:.0f})",
           check(lambda: n("first") <= 1.1 * m("floor", "first") and n("first") < m("chromium", "first")
                 and n("first") < m("epiphany", "first")))
    yield (f"memory ≤ 1.1 × floor, below Chromium and Epiphany ({n('pss') or 0:.1f} MB vs floor "
           f"{m('floor', 'pss') or 0:.1f}, Chromium {m('chromium', 'pss') or 0:.1f}, Epiphany {m('epiphany', 'pss') or 0:.1f})",
           check(lambda: n("pss") <= 1.1 * m("floor", "pss") and n("pss") < m("chromium", "pss")
                 and n("pss") < m("epiphany", "pss")))
    yield (f"idle ≤ 0.1 % of one core over 60 s ({n('idle') or 0:.3f} %)", check(lambda: n("idle") <= 0.1))
    yield (f"page switch median ≤ floor + 50 ms ({n('switch') or 0:.1f} ms vs floor {m('floor', 'switch') or 0:.1f} ms)",
           check(lambda: n("switch") <= m("floor", "switch") + 50))
    if soak.get("after"):
        b, a = soak["before"], soak["after"]
        growth = 100.0 * (a["pss"] - b["pss"]) / b["pss"]
        yield (f"300 refreshes: PSS growth ≤ 5 % ({growth:+.1f} %), no descriptor or process growth "
               f"(tree {a['fds'] - b['fds']:+d} fds, program {a['selffds'] - b['selffds']:+d} fds, "
               f"{a['procs'] - b['procs']:+d} processes)",
               growth <= 5 and a["fds"] <= b["fds"] and a["selffds"] <= b["selffds"] and a["procs"] <= b["procs"]
               and soak["missed"] == 0)
    else:
        yield ("300 refreshes", None)


def write_results(path, text):
    begin, end = "<!-- bench/run: begin -->", "<!-- bench/run: end -->"
    old = path.read_text() if path.exists() else "# Nimbrel against its peers\n\n%s\n%s\n" % (begin, end)
    if begin not in old:
        old += "\n%s\n%s\n" % (begin, end)
    head, rest = old.split(begin, 1)
    tail = rest.split(end, 1)[1] if end in rest else ""
    path.write_text(head + begin + "\n" + text + "\n" + end + tail)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", type=Path, required=True)
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--results", type=Path, required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--idle", type=int, default=60)
    parser.add_argument("--switches", type=int, default=20)
    parser.add_argument("--cycles", type=int, default=300)
    parser.add_argument("--only", default="", help="comma-separated phases: start,switch,idle,soak")
    args = parser.parse_args()
    header = (args.source / "src/catalogue/Endpoints.h").read_text()
    args.keys = re.findall(r"^\s*X\((\w+),", header, re.M)
    phases = set(args.only.split(",")) if args.only else {"start", "switch", "idle", "soak"}
    started = time.monotonic()

    content = Content(make_images(args.build))
    results = {p: {k: [] for k in ("first", "last", "pss", "idle", "switch")} for p in PROGRAMS}
    parts, soak = {}, {}
    log(f"{len(args.keys)} endpoint keys; fixture page {len(content.pages['/'][1]) // 1024} KB, "
        f"{len(RESOURCES)} resources; images " + ", ".join(f"{e} {len(b) // 1024} KB" for e, b in content.images.items()))
    log("warm-up (not counted)")
    for name in PROGRAMS:
        run, _ = start(args, content, name)
        run.stop()
    for r in range(args.rounds):
        order = PROGRAMS[r % len(PROGRAMS):] + PROGRAMS[:r % len(PROGRAMS)]
        log(f"round {r + 1}/{args.rounds}: " + ", ".join(order))
        if "start" in phases:
            for name in order:
                measure_start(args, content, name, results, parts)
        if "switch" in phases:
            for name in (["nimbrel", "floor"] if r % 2 == 0 else ["floor", "nimbrel"]):
                measure_switch(args, content, name, results)
        if "idle" in phases:
            measure_idle(args, content, order, args.idle, results)
    if "soak" in phases:
        log("unattended hours")
        soak = measure_soak(args, content)
    text = report(args, results, parts, soak, started)
    print("\n" + text)
    write_results(args.results, text)


if __name__ == "__main__":
    main()
