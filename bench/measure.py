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
# The fixture's background, found on screen when its page is first painted.
PAGE_COLOUR = "dfe9c6"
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
        "body { font-family: Arial, Helvetica, sans-serif; margin: 0; background: #%s; color: #222; }" % PAGE_COLOUR,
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
    """One site on a loopback address, logging every request."""

    def __init__(self, content, address="127.0.0.1"):
        self.log = []
        self.lock = threading.Lock()
        fixture = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            timeout = 30

            def do_GET(self):
                now = time.monotonic_ns()
                path, _, query = self.path.partition("?")
                with fixture.lock:
                    fixture.log.append((now, path))
                status, kind, body = content.get(path, query)
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-cache")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer((address, 0), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, args=(0.05,), daemon=True)
        self.thread.start()

    @property
    def host(self):
        return "%s:%d" % self.server.server_address[:2]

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


class Sites:
    """One stand-in site per endpoint key, each on its own loopback address
    (127.0.0.2 onwards), so that the engines see as many sites as the
    catalogue has hosts."""

    def __init__(self, content, keys):
        self.by_key = {key: Fixture(content, "127.0.0.%d" % (i + 2)) for i, key in enumerate(keys)}

    def count(self, path, after=0):
        return sum(f.count(path, after) for f in self.by_key.values())

    def close(self):
        for fixture in self.by_key.values():
            fixture.close()


class Content:
    """What every stand-in serves: the fixture page for any page path, a real
    image for any image path, and the steps of a walk (see walk_step)."""

    def __init__(self, images):
        self.images = images
        self.walk = []          # [(kind, next url or None)]
        self.walk_start = None  # where the start page goes on to, during a walk
        self.pages = {"/css/wrh.css": ("text/css", stylesheet().encode()),
                      "/js/wrh.js": ("application/javascript", script().encode())}
        self.page = start_page().encode()

    def get(self, path, query=""):
        if path in self.pages:
            return (200, *self.pages[path])
        ext = os.path.splitext(path)[1].lower()
        ext = ".jpg" if ext == ".jpeg" else ext
        if ext in self.images:
            kind = {".jpg": "image/jpeg", ".gif": "image/gif", ".png": "image/png"}[ext]
            return 200, kind, self.images[ext]
        if path in (LOADED, WALK_DONE):
            return 204, "text/plain", b""
        if path == WALK_STEP:
            return 200, "text/html; charset=utf-8", self.walk_step(int(query.partition("=")[2] or 0))
        if path == "/" and self.walk_start:
            return 200, "text/html; charset=utf-8", self.chained(self.page, self.walk_start, WALK_DELAY_S)
        return 200, "text/html; charset=utf-8", self.page

    @staticmethod
    def chained(page, following, delay_s=0.1):
        onward = f"location.href = {following!r};" if following else f"new Image().src = {WALK_DONE!r};"
        chain = (f"<script>addEventListener('load', function () {{ setTimeout(function () {{ {onward} }}, "
                 f"{int(delay_s * 1000)}); }});</script>")
        return page.replace(b"</body>", chain.encode() + b"</body>")

    def walk_step(self, index):
        """A step of the walk for programs that have no menu: the page (or an
        image page, for the catalogue's image entries) and a script that goes
        on to the next site once it has loaded."""
        if not 0 <= index < len(self.walk):
            return b"<title>no such step</title>"
        kind, following = self.walk[index]
        page = image_page("/walk/image.gif").encode() if kind == "image" else self.page
        return self.chained(page, following)


WALK_STEP = "/walkstep"
WALK_DONE = "/walkdone"
# The engine gives memory back some seconds after a load (a start-up figure 3 s after load is one of two
# states, about 60 MB apart); the walk's two sides both wait longer, so that neither is caught early.
WALK_SETTLE_S = 10
WALK_DELAY_S = WALK_SETTLE_S + 4  # from the start page's load to the walk's first step: time for "at rest"
WALK_KEEPING = "nimbrel+pages"  # Nimbrel with the engine's back-forward cache, to compare


# ---------------------------------------------------------------- the display

class Screen:
    """The display as a person sees it: when a program's first top-level window
    is mapped, and when the fixture page's colour is first painted on it."""

    BANDS = range(64, 1024, 128)   # rows of the screen polled for the page's colour
    BAND_HEIGHT = 4
    POLL_S = 0.005
    VISIBLE_PIXELS = 400           # of the page's colour, across the bands

    def __init__(self):
        from Xlib import X, display
        self.X = X
        self.events = display.Display()
        self.events.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.events.flush()
        self.maps = []
        self.lock = threading.Lock()
        colour = bytes.fromhex(PAGE_COLOUR)
        self.pixel = bytes([colour[2], colour[1], colour[0]])  # ZPixmap, 32 bits, least significant first
        threading.Thread(target=self.watch, daemon=True).start()

    def watch(self):
        while True:
            event = self.events.next_event()
            if event.type == self.X.MapNotify and not event.override:
                with self.lock:
                    self.maps.append(time.monotonic_ns())

    def mapped(self, after):
        with self.lock:
            return next((t for t in self.maps if t >= after), None)

    def watch_page(self, after, timeout):
        """Polls for the page's colour from now on; returns a function that
        gives the time it was first seen, or None."""
        from Xlib import display
        found = []
        stop = threading.Event()

        def poll():
            screen = display.Display()
            root = screen.screen().root
            width = screen.screen().width_in_pixels
            deadline = time.monotonic() + timeout
            while not stop.is_set() and time.monotonic() < deadline:
                seen = 0
                for y in self.BANDS:
                    data = root.get_image(0, y, width, self.BAND_HEIGHT, self.X.ZPixmap, 0xffffffff).data
                    seen += data.count(self.pixel)
                if seen >= self.VISIBLE_PIXELS:
                    found.append(time.monotonic_ns())
                    break
                time.sleep(self.POLL_S)
            screen.close()

        thread = threading.Thread(target=poll, daemon=True)
        thread.start()

        def result(wait=True):
            if not wait:
                stop.set()
            thread.join(timeout + 1)
            return found[0] if found else None
        return result


# ---------------------------------------------------------------- processes

SANDBOX_HELPERS = ("bwrap", "xdg-dbus-proxy")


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
    """PSS, descriptors and processes of the tree; "engine" counts the
    processes that are not the sandbox's wrappers (bwrap, xdg-dbus-proxy),
    which every sandboxed web process brings."""
    table = proc_table()
    pids = tree(root, table)
    parts = sorted(((table[p][1], pss_kb(p)) for p in pids), key=lambda x: -x[1])
    fds = [(table[p][1], fd_count(p)) for p in pids]
    return {"pss": sum(kb for _, kb in parts), "fds": sum(n for _, n in fds), "fdparts": fds, "procs": len(pids),
            "engine": sum(1 for p in pids if table[p][1] not in SANDBOX_HELPERS),
            "selffds": fd_count(root), "parts": parts}


def by_kind(parts):
    """PSS by process name, many processes of one name summed: "WebKitWebProces 12 × 540.2"."""
    kinds = {}
    for comm, kb in parts:
        n, total = kinds.get(comm, (0, 0))
        kinds[comm] = (n + 1, total + kb)
    return ", ".join(f"{c} {total / 1024:.1f}" if n == 1 else f"{c} {n} × {total / 1024:.1f}"
                     for c, (n, total) in sorted(kinds.items(), key=lambda x: -x[1][1]))


def fds_by_kind(fdparts):
    kinds = {}
    for comm, n in fdparts:
        kinds[comm] = kinds.get(comm, 0) + n
    return ", ".join(f"{c} {n}" for c, n in sorted(kinds.items(), key=lambda x: -x[1]))


def settled(root, samples=5, gap=0.5):
    """The median of several snapshots: one sample can catch the engine in a
    passing high or low state."""
    snaps = []
    for i in range(samples):
        if i:
            time.sleep(gap)
        snaps.append(snapshot(root))
    out = {k: statistics.median(s[k] for s in snaps) for k in ("pss", "fds", "procs", "engine", "selffds")}
    out["samples"] = [s["pss"] for s in snaps]
    out["parts"] = snaps[-1]["parts"]
    out["fdparts"] = snaps[-1]["fdparts"]
    return out


# ---------------------------------------------------------------- programs

class Launch:
    """One program with a fresh HOME and runtime directory."""

    def __init__(self, args, name, hosts, url, extra=(), pipes=False, base=None):
        """hosts: the endpoint key -> host:port its settings point at; base:
        which program to run, when not the one `name` (or its variant) says."""
        self.name, self.url = name, url
        variant = args.variants.get(name, {})
        self.base = base or variant.get("base", name)
        self.home = Path(tempfile.mkdtemp(prefix="nimbrel-bench-%s-" % name))
        runtime = self.home / "run"
        runtime.mkdir(mode=0o700)
        config = self.home / ".config"
        (config / "nimbrel").mkdir(parents=True)
        self.settings = config / "nimbrel" / "endpoints.ini"
        self.settings.write_text("[endpoints]\n" + "".join("%s=%s\n" % (k, hosts[k]) for k in args.keys))
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env.update(HOME=str(self.home), XDG_RUNTIME_DIR=str(runtime), XDG_CONFIG_HOME=str(config),
                   XDG_CACHE_HOME=str(self.home / ".cache"), XDG_DATA_HOME=str(self.home / ".local/share"),
                   XDG_STATE_HOME=str(self.home / ".local/state"), NO_AT_BRIDGE="1", GTK_A11Y="none", GDK_BACKEND="x11",
                   LANG="C.UTF-8", TMPDIR=str(self.home))  # Chromium leaves its own directories in TMPDIR
        env.update(variant.get("env", {}))
        argv = self.command(args, variant, list(extra))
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

    def command(self, args, variant, extra):
        build = Path(variant.get("build", args.build))
        base = self.base
        if base == "nimbrel":
            return [str(build / "bin" / "nimbrel")]
        if base == "floor":
            return [str(build / "bench" / "nimbrel_floor"), self.url, *extra]
        if base == "driver":
            return [str(build / "bench" / "nimbrel_driver"), str(build / "bin"), str(self.settings), *extra]
        if base == "chromium":
            flags = ["--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--disable-quic", "--password-store=basic",
                     "--user-data-dir=%s" % (self.home / "chromium")]
            if os.geteuid() == 0:
                flags.append("--no-sandbox")
            return ["chromium", *flags, "--app=" + self.url]
        if base == "epiphany":
            return ["epiphany", "--private-instance", "--profile=%s" % (self.home / "epiphany"), self.url]
        raise ValueError(self.name)

    def root(self):
        return self.proc.pid

    def readline(self, timeout, tags=("nav ", "ready ")):
        """The helper's next line of its own ("nav ...", "ready ..."), or None."""
        deadline = time.monotonic() + timeout
        while (left := deadline - time.monotonic()) > 0:
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return None
            if line.startswith(tags):
                return line
        return None

    def say(self, text="go"):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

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
        shutil.rmtree(self.home, ignore_errors=True)


def base_of(args, name):
    return args.variants.get(name, {}).get("base", name)


def start(args, content, name, screen=None):
    """Starts a program on a fresh server; returns it, its server and its
    start-up figures (None when the page did not load)."""
    fixture = Fixture(content)
    hosts = {k: fixture.host for k in args.keys}
    watch = screen.watch_page(time.monotonic_ns(), LOAD_TIMEOUT_S) if screen else None
    run = Launch(args, name, hosts, fixture.url)
    loaded = fixture.wait_for(LOADED, LOAD_TIMEOUT_S)
    figures = None
    if loaded is not None:
        first = fixture.first("/")
        last = max(fixture.first(r) or loaded for r in RESOURCES)
        figures = {"first": (first - run.t0) / 1e6, "last": (last - run.t0) / 1e6, "loaded": loaded}
        if screen:
            seen = watch()
            mapped = screen.mapped(run.t0)
            figures["visible"] = (seen - run.t0) / 1e6 if seen else None
            figures["mapped"] = (mapped - run.t0) / 1e6 if mapped else None
    else:
        log(f"  {name}: the start page did not load within {LOAD_TIMEOUT_S:.0f} s")
        if watch:
            watch(wait=False)
    return run, fixture, figures


# ---------------------------------------------------------------- measurements

def measure_start(args, content, name, results, parts, screen):
    run, fixture, figures = start(args, content, name, screen)
    try:
        if figures:
            time.sleep(SETTLE_S)
            snap = snapshot(run.root())
            for key in ("mapped", "first", "visible", "last"):
                if figures.get(key) is not None:
                    results[name][key].append(figures[key])
            results[name]["pss"].append(snap["pss"] / 1024)
            results[name]["selfpss"].append(pss_kb(run.root()) / 1024)
            parts[name] = snap["parts"]
            shown = lambda k: "%7.1f" % figures[k] if figures.get(k) is not None else "      —"
            log(f"  {name:9} mapped {shown('mapped')}  first {shown('first')}  visible {shown('visible')}  "
                f"last {shown('last')} ms  PSS {snap['pss'] / 1024:6.1f} MB in {snap['procs']} processes")
    finally:
        run.stop()
        fixture.close()


def measure_idle(args, content, order, seconds, results):
    runs = [start(args, content, name) for name in order]
    try:
        if not all(f for _, _, f in runs):
            return
        time.sleep(SETTLE_S)
        before = [cpu_ticks(run.root()) for run, _, _ in runs]
        time.sleep(seconds)
        after = [cpu_ticks(run.root()) for run, _, _ in runs]
        for (run, _, _), b, a in zip(runs, before, after):
            share = 100.0 * (a - b) / CLK_TCK / seconds
            results[run.name]["idle"].append(share)
        log("  idle   " + "  ".join(f"{run.name} {results[run.name]['idle'][-1]:.3f} %" for run, _, _ in runs))
    finally:
        for run, fixture, _ in runs:
            run.stop()
            fixture.close()


def image_page(address):
    # The page Nimbrel writes for an image entry, byte for byte.
    return "\r\n".join(["<head>", '<META HTTP-EQUIV="Expires" CONTENT="0">',
                        '<META HTTP-EQUIV="Pragma" CONTENT="no-cache">', f"<title>{address}</title>",
                        "</head>", "<body>", f'<p align="center"><img border="0" src="{address}"></p>',
                        "</body>", ""])


def measure_switch(args, content, name, results):
    fixture = Fixture(content)
    hosts = {k: fixture.host for k in args.keys}
    count = str(args.switches)
    pages = []
    if name == "nimbrel":
        run = Launch(args, name, hosts, fixture.url, ["switch", count, *(e for e, _ in IMAGE_ENTRIES)], pipes=True, base="driver")
        paths = dict(IMAGE_ENTRIES)
    else:
        for entry, path in IMAGE_ENTRIES:
            page = Path(tempfile.gettempdir()) / f"nimbrel-bench-{fixture.server.server_address[1]}-{entry}.htm"
            page.write_text(image_page(f"http://{fixture.host}{path}"))
            pages.append(page)
        extra = [str(pages[i % len(pages)]) for i in range(args.switches)]
        run = Launch(args, name, hosts, fixture.url, extra, pipes=True)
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
        fixture.close()
        for page in pages:
            page.unlink(missing_ok=True)


def catalogue_entries(args):
    """(kind, endpoint key) of every visible entry, in menu order, as Nimbrel lists them."""
    out = subprocess.run([str(args.build / "bench" / "nimbrel_driver"), str(args.build / "bin"), "/dev/null", "list"],
                         capture_output=True, text=True, timeout=30, check=True).stdout
    return [tuple(line.split()[1:3]) for line in out.splitlines() if line.startswith("entry ")]


def measure_walk(args, content, name, entries, walks):
    """Every catalogue entry once, each on its own endpoint's site: Nimbrel
    through its menu's action, the others along a chain of the same sites
    (the pages of link entries, image pages for image entries; the two local
    pages only Nimbrel has). Processes, descriptors and PSS at rest and after;
    for Nimbrel also Back, timed to the end of its load."""
    sites = Sites(content, args.keys)
    hosts = {k: f.host for k, f in sites.by_key.items()}
    start_site = sites.by_key["NwsWesternRegion"]
    nimbrel = base_of(args, name) == "nimbrel" or name == WALK_KEEPING
    walk = {}
    run = None
    try:
        if nimbrel:
            extra = ["walk", str(args.backs)] + (["keep-pages"] if name == WALK_KEEPING else [])
            run = Launch(args, name, hosts, start_site.url, extra, pipes=True, base="driver")
            if run.readline(LOAD_TIMEOUT_S + 15) != "ready before":
                log(f"  walk {name}: the start page did not load")
                return
            time.sleep(WALK_SETTLE_S - SETTLE_S)  # the driver has waited SETTLE_S already
            walk["before"] = settled(run.root())
            started = time.monotonic()
            run.say()
            line = run.readline(len(entries) * 11 + 30) or ""
            walk["seconds"] = time.monotonic() - started
            if not line.startswith("ready after"):
                log(f"  walk {name}: the driver did not finish")
                return
            walk["steps"], walk["missed"] = map(int, line.split()[2:4])
            time.sleep(WALK_SETTLE_S - SETTLE_S)
            walk["after"] = settled(run.root())
            run.say()
            backs = []
            while (line := run.readline(30, ("back ", "ready back"))) and line.startswith("back "):
                if line.split()[1] != "timeout":
                    backs.append(float(line.split()[1]))
            walk["backs"] = backs
            run.say()
        else:
            steps = [(kind, key) for kind, key in entries if kind != "local"]
            urls = [f"http://{hosts[key]}{WALK_STEP}?i={i}" for i, (_, key) in enumerate(steps)]
            content.walk = [(kind, urls[i + 1] if i + 1 < len(urls) else None) for i, (kind, _) in enumerate(steps)]
            content.walk_start = urls[0]
            run = Launch(args, name, hosts, start_site.url)
            loaded = start_site.wait_for(LOADED, LOAD_TIMEOUT_S)
            if loaded is None:
                log(f"  walk {name}: the start page did not load")
                return
            time.sleep(WALK_SETTLE_S)
            walk["before"] = settled(run.root())
            # The start page itself goes on to the first step, WALK_DELAY_S after its load.
            started = time.monotonic()
            done = None
            deadline = time.monotonic() + WALK_DELAY_S + len(steps) * 3 + 30
            while done is None and time.monotonic() < deadline:
                done = next((t for f in sites.by_key.values() if (t := f.first(WALK_DONE)) is not None), None)
                time.sleep(0.05)
            walk["seconds"] = time.monotonic() - started
            walk["steps"] = sites.count(WALK_STEP)
            walk["missed"] = len(steps) - walk["steps"]
            if done is None:
                log(f"  walk {name}: only {walk['steps']} of {len(steps)} steps arrived")
                return
            time.sleep(WALK_SETTLE_S)
            walk["after"] = settled(run.root())
        b, a = walk["before"], walk["after"]
        log(f"  walk   {name:9} {walk['steps']} steps in {walk['seconds']:.0f} s; PSS {b['pss'] / 1024:.1f} -> "
            f"{a['pss'] / 1024:.1f} MB, processes {b['procs']:.0f} -> {a['procs']:.0f} "
            f"(engine {b['engine']:.0f} -> {a['engine']:.0f}), fds {b['fds']:.0f} -> {a['fds']:.0f}"
            + (f"; Back median {statistics.median(walk['backs']):.0f} ms" if walk.get("backs") else ""))
        walks[name] = walk
    finally:
        if run is not None:
            run.stop()
        sites.close()
        content.walk, content.walk_start = [], None


def measure_soak(args, content):
    """300 unattended refreshes from a settled baseline: the driver refreshes
    three times before "ready before", and each side is the median of several
    samples."""
    fixture = Fixture(content)
    hosts = {k: fixture.host for k in args.keys}
    run = Launch(args, "nimbrel", hosts, fixture.url, ["soak", str(args.cycles)], pipes=True, base="driver")
    soak = {}
    try:
        if run.readline(LOAD_TIMEOUT_S + 30) != "ready before":
            log("  soak: the start page did not load")
            return soak
        soak["before"] = settled(run.root())
        mark = time.monotonic_ns()
        started = time.monotonic()
        run.say()
        line = run.readline(args.cycles * 11 + 30) or ""
        soak["seconds"] = time.monotonic() - started
        if not line.startswith("ready after"):
            log("  soak: the driver did not finish")
            return soak
        _, _, done, missed = line.split()
        soak["after"] = settled(run.root())
        soak["done"], soak["missed"] = int(done), int(missed)
        soak["requests"] = fixture.count("/", after=mark)
        run.say()
        b, a = soak["before"], soak["after"]
        log(f"  soak   {soak['done']} cycles ({soak['missed']} without a load), {soak['requests']} page requests, "
            f"{soak['seconds']:.0f} s; PSS {b['pss'] / 1024:.1f} -> {a['pss'] / 1024:.1f} MB "
            f"(samples {' '.join('%.0f' % (x / 1024) for x in b['samples'])} -> "
            f"{' '.join('%.0f' % (x / 1024) for x in a['samples'])}), fds {b['fds']:.0f} -> {a['fds']:.0f}, "
            f"processes {b['procs']:.0f} -> {a['procs']:.0f}")
    finally:
        run.stop()
        fixture.close()
    return soak


# ---------------------------------------------------------------- report

def log(text):
    print(text, flush=True)


def stats(values):
    return (min(values), statistics.median(values), max(values)) if values else None


ROWS = [("Start-up to the window mapped (ms)", "mapped", "%.0f"),
        ("Start-up to first request (ms)", "first", "%.0f"),
        ("Start-up to the page visible (ms)", "visible", "%.0f"),
        ("Start-up to last resource request (ms)", "last", "%.0f"),
        ("Memory: PSS of the tree after load (MB)", "pss", "%.1f"),
        ("Memory: PSS of the program's own process (MB)", "selfpss", "%.1f"),
        ("Idle: CPU over {idle} s (% of one core)", "idle", "%.3f"),
        ("Page switch: choice to image request (ms)", "switch", "%.1f")]
NAMES = {"nimbrel": "Nimbrel", "floor": "floor", "chromium": "Chromium", "epiphany": "Epiphany",
         WALK_KEEPING: "Nimbrel, pages kept"}


def report(args, results, parts, walks, soak, started):
    programs = args.programs
    names = {p: NAMES.get(p, p) for p in programs}
    med = {(p, k): stats(results[p][k])[1] for p in programs for _, k, _ in ROWS if results[p][k]}
    rows = [(t.replace("{idle}", str(args.idle)), k, f) for t, k, f in ROWS if any(results[p][k] for p in programs)]

    def cell(p, k, fmt):
        s = stats(results[p][k])
        return "—" if not s else (fmt % s[1]) + " (" + (fmt % s[0]) + "–" + (fmt % s[2]) + ")"

    def ratio(p, k, ref):
        a, b = med.get((p, k)), med.get((ref, k))
        return "—" if a is None or not b else "%.2f" % (a / b)

    out = []
    out.append(f"Run of {time.strftime('%Y-%m-%d %H:%M')} UTC, {os.cpu_count()} cores (shared with other builds and "
               f"tests), {args.rounds} rounds of start-up, {min(args.rounds, args.long_rounds)} of them with page switches "
               f"and idle (programs alternated round by round, order rotated each round), {args.switches} switches a "
               f"round, {args.cycles} refresh cycles. Cells: median (min–max).")
    if args.variants:
        out.append("")
        out.append("Variants: " + "; ".join(f"{n} = {v['text']}" for n, v in args.variants.items()) + ".")
    out.append("")
    out.append("| Figure | " + " | ".join(names[p] for p in programs) + " |")
    out.append("|---|" + "---|" * len(programs))
    for title, k, fmt in rows:
        out.append(f"| {title} | " + " | ".join(cell(p, k, fmt) for p in programs) + " |")
    out.append("")
    refs = [r for r in ("chromium", "floor") if r in programs]
    if refs:
        out.append("Ratios of the medians, to " + " / to the ".join(names[r] for r in refs) + ":")
        out.append("")
        out.append("| Figure | " + " | ".join(names[p] for p in programs) + " |")
        out.append("|---|" + "---|" * len(programs))
        for title, k, _ in rows:
            out.append(f"| {title} | " + " | ".join(" / ".join(ratio(p, k, r) for r in refs) for p in programs) + " |")
        out.append("")
    if walks:
        out.append(f"Walk of the catalogue: every visible entry once, each endpoint on a stand-in site of its own "
                   f"(127.0.0.2 onwards); figures at rest {WALK_SETTLE_S} s after the start page's load and {WALK_SETTLE_S} s after the walk, each the median of 5 samples. "
                   f"\"Engine\" processes leave out the sandbox's wrappers (bwrap, xdg-dbus-proxy).")
        out.append("")
        out.append("| | steps | PSS at rest (MB) | PSS after (MB) | after / at rest | processes | engine processes "
                   "| descriptors | Back, to its load's end (ms) |")
        out.append("|---|---|---|---|---|---|---|---|---|")
        for p, w in walks.items():
            b, a = w["before"], w["after"]
            backs = w.get("backs")
            back = (f"{statistics.median(backs):.0f} ({min(backs):.0f}–{max(backs):.0f}), {len(backs)} Backs"
                    if backs else "—")
            out.append(f"| {NAMES.get(p, p)} | {w['steps']} | {b['pss'] / 1024:.1f} | {a['pss'] / 1024:.1f} | "
                       f"{a['pss'] / b['pss']:.2f} | {b['procs']:.0f} → {a['procs']:.0f} | "
                       f"{b['engine']:.0f} → {a['engine']:.0f} | {b['fds']:.0f} → {a['fds']:.0f} | {back} |")
        out.append("")
        for p, w in walks.items():
            out.append(f"- {NAMES.get(p, p)} at rest, PSS MB by process: " + by_kind(w["before"]["parts"]))
            out.append(f"- {NAMES.get(p, p)} after the walk, PSS MB by process: " + by_kind(w["after"]["parts"])
                       + "; descriptors by process: " + fds_by_kind(w["after"]["fdparts"]))
        out.append("")
    if soak.get("after"):
        b, a = soak["before"], soak["after"]
        growth = 100.0 * (a["pss"] - b["pss"]) / b["pss"]
        out.append(f"Unattended hours: {soak['done']} idle-refresh cycles driven by Tick() in {soak['seconds']:.0f} s "
                   f"({soak['missed']} without a finished load, {soak['requests']} start-page requests at the server), "
                   f"after three warm-up refreshes; each side the median of 5 samples 0.5 s apart.")
        out.append("")
        out.append("| | before | after | growth |")
        out.append("|---|---|---|---|")
        out.append(f"| PSS of the tree (MB) | {b['pss'] / 1024:.1f} | {a['pss'] / 1024:.1f} | {growth:+.1f} % |")
        out.append(f"| PSS samples (MB) | {' '.join('%.0f' % (x / 1024) for x in b['samples'])} | "
                   f"{' '.join('%.0f' % (x / 1024) for x in a['samples'])} | |")
        out.append(f"| descriptors, the tree | {b['fds']:.0f} | {a['fds']:.0f} | {a['fds'] - b['fds']:+.0f} |")
        out.append(f"| descriptors, the program | {b['selffds']:.0f} | {a['selffds']:.0f} | "
                   f"{a['selffds'] - b['selffds']:+.0f} |")
        out.append(f"| processes | {b['procs']:.0f} | {a['procs']:.0f} | {a['procs'] - b['procs']:+.0f} |")
        out.append("")
        for when, snap in (("before", b), ("after", a)):
            out.append(f"- PSS MB by process {when}: " + ", ".join(f"{c} {kb / 1024:.1f}" for c, kb in snap["parts"]))
        out.append("")
    out.append("Targets (ratios of this run's medians):")
    out.append("")
    for text, met in targets(med, walks, soak):
        out.append(f"- {'met' if met else 'MISSED' if met is not None else 'not measured'}: {text}")
    out.append("")
    out.append("Where the memory goes (last round, PSS MB by process):")
    out.append("")
    for p in programs:
        if p in parts:
            out.append(f"- {names[p]}: " + ", ".join(f"{c} {kb / 1024:.1f}" for c, kb in parts[p]))
    out.append("")
    out.append(f"Whole run: {(time.monotonic() - started) / 60:.1f} minutes.")
    return "\n".join(out)


def targets(med, walks, soak):
    """The targets, each as a ratio of this run's medians: (text, met, or None when not measured)."""
    def ratio(key, ref):
        a, b = med.get(("nimbrel", key)), med.get((ref, key))
        return a / b if a is not None and b else None

    def bound(title, key, ref, limit, unit="ms"):
        r = ratio(key, ref)
        if r is None:
            return f"{title} ≤ {limit:.2f} × {NAMES[ref]}", None
        n, o = med[("nimbrel", key)], med[(ref, key)]
        return f"{title} ≤ {limit:.2f} × {NAMES[ref]}: {r:.2f} × ({n:.1f} {unit} vs {o:.1f} {unit})", r <= limit

    yield bound("first request", "first", "chromium", 1.0)
    yield bound("first request", "first", "floor", 1.05)
    yield bound("window mapped", "mapped", "chromium", 0.8)
    yield bound("page visible", "visible", "chromium", 1.0)
    yield bound("memory at rest", "pss", "chromium", 0.55, "MB")
    walk = walks.get("nimbrel")
    if walk:
        b, a = walk["before"], walk["after"]
        grown = a["pss"] / b["pss"]
        yield (f"after the walk ≤ 1.2 × at rest and ≤ 5 processes: {grown:.2f} × ({b['pss'] / 1024:.1f} → "
               f"{a['pss'] / 1024:.1f} MB), {a['engine']:.0f} engine processes ({a['procs']:.0f} with the sandbox's "
               f"wrappers, {b['procs']:.0f} at rest); {walk['missed']} steps without a load",
               grown <= 1.2 and a["engine"] <= 5 and walk["missed"] == 0)
    else:
        yield "after the walk ≤ 1.2 × at rest and ≤ 5 processes", None
    idle = med.get(("nimbrel", "idle"))
    yield (f"idle ≤ 0.1 % of one core" + (f": {idle:.3f} %" if idle is not None else ""),
           None if idle is None else idle <= 0.1)
    if soak.get("after"):
        b, a = soak["before"], soak["after"]
        growth = 100.0 * (a["pss"] - b["pss"]) / b["pss"]
        # "No growth" in memory: within what one sample's spread shows, and at most 2 %.
        spread = 100.0 * (max(b["samples"]) - min(b["samples"])) / b["pss"]
        yield (f"{soak['done']} refreshes with no growth: PSS {growth:+.1f} % (limit +2 %; before-samples spread "
               f"{spread:.1f} %), tree {a['fds'] - b['fds']:+.0f} descriptors, program {a['selffds'] - b['selffds']:+.0f}, "
               f"{a['procs'] - b['procs']:+.0f} processes, {soak['missed']} cycles without a load",
               growth <= 2 and a["fds"] <= b["fds"] and a["selffds"] <= b["selffds"] and a["procs"] <= b["procs"]
               and soak["missed"] == 0)
    else:
        yield "300 refreshes with no growth", None


def write_results(path, text):
    begin, end = "<!-- bench/run: begin -->", "<!-- bench/run: end -->"
    old = path.read_text() if path.exists() else "# Nimbrel against its peers\n\n%s\n%s\n" % (begin, end)
    if begin not in old:
        old += "\n%s\n%s\n" % (begin, end)
    head, rest = old.split(begin, 1)
    tail = rest.split(end, 1)[1] if end in rest else ""
    path.write_text(head + begin + "\n" + text + "\n" + end + tail)


def parse_variant(text):
    """NAME=[BASE][@BUILD][,VAR=VALUE...]: another Nimbrel build or environment, for an A/B run.
    BASE is the program it is a variant of (nimbrel by default)."""
    name, _, variant = text.partition("=")
    head, *assignments = variant.split(",")
    base, _, build = head.partition("@")
    variant = {"base": base or "nimbrel", "env": dict(a.split("=", 1) for a in assignments if a), "text": variant}
    if build:
        variant["build"] = build
    return name, variant


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", type=Path, required=True)
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--results", type=Path, required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--idle", type=int, default=60)
    parser.add_argument("--long-rounds", type=int, default=3,
                        help="rounds (of --rounds) that also measure page switches and idle, to keep the run short")
    parser.add_argument("--switches", type=int, default=20)
    parser.add_argument("--cycles", type=int, default=300)
    parser.add_argument("--backs", type=int, default=8)
    parser.add_argument("--only", default="", help="comma-separated phases: start,switch,idle,walk,soak")
    parser.add_argument("--programs", default=",".join(PROGRAMS))
    parser.add_argument("--variant", action="append", default=[], help=parse_variant.__doc__)
    parser.add_argument("--no-write", action="store_true", help="print the table only; bench/results.md stays")
    args = parser.parse_args()
    header = (args.source / "src/catalogue/Endpoints.h").read_text()
    args.keys = re.findall(r"^\s*X\((\w+),", header, re.M)
    args.variants = dict(parse_variant(v) for v in args.variant)
    args.programs = args.programs.split(",")
    phases = set(args.only.split(",")) if args.only else {"start", "switch", "idle", "walk", "soak"}
    started = time.monotonic()

    content = Content(make_images(args.build))
    screen = Screen()
    results = {p: {k: [] for _, k, _ in ROWS} for p in args.programs}
    parts, walks, soak = {}, {}, {}
    log(f"{len(args.keys)} endpoint keys; fixture page {len(content.page) // 1024} KB, "
        f"{len(RESOURCES)} resources; images " + ", ".join(f"{e} {len(b) // 1024} KB" for e, b in content.images.items()))
    log("warm-up (not counted)")
    for name in args.programs:
        run, fixture, _ = start(args, content, name)
        run.stop()
        fixture.close()
    programs = args.programs
    for r in range(args.rounds):
        order = programs[r % len(programs):] + programs[:r % len(programs)]
        log(f"round {r + 1}/{args.rounds}: " + ", ".join(order))
        if "start" in phases:
            for name in order:
                measure_start(args, content, name, results, parts, screen)
        if "switch" in phases and r < args.long_rounds:
            pair = [p for p in ("nimbrel", "floor") if p in programs]
            for name in (pair if r % 2 == 0 else pair[::-1]):
                measure_switch(args, content, name, results)
        if "idle" in phases and r < args.long_rounds:
            measure_idle(args, content, order, args.idle, results)
    if "walk" in phases:
        log("walk of the catalogue")
        entries = catalogue_entries(args)
        order = [p for p in programs if p in ("nimbrel", "floor", "chromium", "epiphany")]
        for name in order[:1] + [WALK_KEEPING] * ("nimbrel" in programs) + order[1:]:
            measure_walk(args, content, name, entries, walks)
    if "soak" in phases:
        log("unattended hours")
        soak = measure_soak(args, content)
    text = report(args, results, parts, walks, soak, started)
    print("\n" + text)
    if not args.no_write:
        write_results(args.results, text)


if __name__ == "__main__":
    main()
