"""The programs compared, each started with a fresh HOME and runtime
directory on a fresh fixture server."""

import os
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import urllib.parse
from pathlib import Path

from .fixture import LOADED, RESOURCES, Fixture
from .processes import proc_table, tree
from .progress import log

LOAD_TIMEOUT_S = 30.0
# The catalogue's image entries and the paths they ask for; the first is the
# one whose page the driver shows once to give the others theirs.
IMAGE_ENTRIES = [
    ("MnuEastCONUS_US_IR", "/GIFS/ECIR.JPG"),
    ("MnuSatellite", "/satellite_images/national.jpg"),
    ("MnuWeather", "/forecasts/graphical/images/conus/Wx3_conus.png"),
    ("MnuSurfaceAnalysis", "/sfc/90fbw.gif"),
]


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
        if args.cores:
            argv = ["taskset", "-c", args.cores, *argv]  # taskset runs the program in its own process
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




def catalogue_entries(args):
    """(kind, endpoint key) of every visible entry, in menu order, as Nimbrel lists them."""
    out = subprocess.run([str(args.build / "bench" / "nimbrel_driver"), str(args.build / "bin"), "/dev/null", "list"],
                         capture_output=True, text=True, timeout=30, check=True).stdout
    return [tuple(line.split()[1:3]) for line in out.splitlines() if line.startswith("entry ")]


def image_page_template(args, content):
    """The image page as Nimbrel writes it, for the programs without a
    catalogue: the driver chooses an image entry once, and its temp.htm, read
    while the window still shows it, becomes a function of the address."""
    fixture = Fixture(content)
    hosts = {k: fixture.host for k in args.keys}
    entry, path = IMAGE_ENTRIES[0]
    run = Launch(args, "nimbrel", hosts, fixture.url, ["image", entry], pipes=True, base="driver")
    try:
        line = run.readline(LOAD_TIMEOUT_S * 2, ("page ",))
        if not line:
            raise RuntimeError("the driver showed no image page")
        uri = line.split(" ", 1)[1]
        if not uri.startswith("file://"):
            raise RuntimeError("the image page is no file: " + uri)
        text = Path(urllib.parse.unquote(uri[len("file://"):])).read_text()
        run.say()
    finally:
        run.stop()
        fixture.close()
    address = f"http://{fixture.host}{path}"
    if address not in text:
        raise RuntimeError(f"the image page does not show {address}")
    return lambda other: text.replace(address, other)
