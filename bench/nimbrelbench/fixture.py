"""The fixture every program loads: a start page like the real one, its
resources and real-sized images, served on loopback addresses; each server
logs every request with time.monotonic_ns(), the clock the helpers print
(CLOCK_MONOTONIC)."""

import http.server
import os
import subprocess
import threading
import time

LOADED = "/loaded"
# The fixture's background, found on screen when its page is first painted.
PAGE_COLOUR = "dfe9c6"
# The page whose script updates a clock every second, for the repaint figure.
CLOCK = "/clock"
WALK_STEP = "/walkstep"
WALK_DONE = "/walkdone"
# The engine gives memory back some seconds after a load (a start-up figure 3 s after load is one of two
# states, about 60 MB apart); the walk's two sides both wait longer, so that neither is caught early.
WALK_SETTLE_S = 10
WALK_DELAY_S = WALK_SETTLE_S + 4  # from the start page's load to the walk's first step: time for "at rest"
WALK_KEEPING = "nimbrel+pages"  # Nimbrel with the engine's back-forward cache, to compare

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
    recipes = {
        ".jpg": ["-seed", "7", "-size", "1280x960", "plasma:fractal", "-attenuate", "0.3", "+noise",
                 "Gaussian", "-quality", "85"],
        ".gif": ["-seed", "8", "-size", "900x700", "plasma:fractal", "-blur", "0x4", "+dither", "-colors", "24"],
        ".png": ["-seed", "9", "-size", "800x600", "plasma:fractal", "-blur", "0x4", "+dither", "-colors", "32"],
    }
    images = {}
    for ext, args in recipes.items():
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
        self.clock_start = False  # the start page is the clock page (the repaint phase)
        self.image_page = None  # address -> the program's own image page (see programs.image_page_template)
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
        if path == CLOCK or (path == "/" and self.clock_start):
            return 200, "text/html; charset=utf-8", self.clock_page()
        if path == "/" and self.walk_start:
            return 200, "text/html; charset=utf-8", self.chained(self.page, self.walk_start, WALK_DELAY_S)
        return 200, "text/html; charset=utf-8", self.page

    @staticmethod
    def chained(page, following, delay_s=0.1):
        onward = f"location.href = {following!r};" if following else f"new Image().src = {WALK_DONE!r};"
        chain = (f"<script>addEventListener('load', function () {{ setTimeout(function () {{ {onward} }}, "
                 f"{int(delay_s * 1000)}); }});</script>")
        return page.replace(b"</body>", chain.encode() + b"</body>")

    def clock_page(self):
        """The start page with a clock its script sets every second, as some
        products have: the view repaints once a second for as long as it shows."""
        clock = ("<div id=\"clock\" style=\"font-size: 48px\"></div><script>setInterval(function () {"
                 " document.getElementById('clock').textContent = new Date().toISOString(); }, 1000);</script>")
        return self.page.replace(b"<div id=\"main\">", clock.encode() + b"<div id=\"main\">")

    def walk_step(self, index):
        """A step of the walk for programs that have no menu: the page (or an
        image page, for the catalogue's image entries) and a script that goes
        on to the next site once it has loaded."""
        if not 0 <= index < len(self.walk):
            return b"<title>no such step</title>"
        kind, following = self.walk[index]
        page = self.image_page("/walk/image.gif").encode() if kind == "image" else self.page
        return self.chained(page, following)
