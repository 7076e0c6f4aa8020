"""The phases of a run: start-up, page switches, idle, the walk of the
catalogue, the unattended refreshes and the repaint cost."""

import statistics
import tempfile
import time
from pathlib import Path

from .fixture import LOADED, WALK_DELAY_S, WALK_DONE, WALK_KEEPING, WALK_SETTLE_S, WALK_STEP, Fixture, Sites
from .processes import CLK_TCK, cpu_ticks, memory_kb, proc_table, pss_kb, settled, snapshot, thread_ticks, tree
from .programs import IMAGE_ENTRIES, LOAD_TIMEOUT_S, Launch, base_of, start
from .progress import log

SETTLE_S = 3.0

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
            page.write_text(content.image_page(f"http://{fixture.host}{path}"))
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
            f"(engine {b['engine']:.0f} -> {a['engine']:.0f}), fds {b['fds']:.0f} -> {a['fds']:.0f}, "
            f"USS {b['uss'] / 1024:.1f} -> {a['uss'] / 1024:.1f} MB"
            + (f"; Back median {statistics.median(walk['backs']):.0f} ms" if walk.get("backs") else ""))
        walks[name] = walk
    finally:
        if run is not None:
            run.stop()
        sites.close()
        content.walk, content.walk_start = [], None


def measure_walks(args, content):
    """The same walk of the first --walk-entries entries, --walks times in one
    window: the window's own process (PSS and USS) and the tree's, at rest
    before the first walk and after each one, each the median of several
    samples once the walk has settled. Growth that levels off is the
    engine's and the toolkit's caches filling; growth that goes on is a
    leak."""
    sites = Sites(content, args.keys)
    hosts = {k: f.host for k, f in sites.by_key.items()}
    run = Launch(args, "nimbrel", hosts, sites.by_key["NwsWesternRegion"].url,
                 ["walks", str(args.walks), str(args.walk_entries)], pipes=True, base="driver")
    rewalks = {"entries": args.walk_entries, "after": []}

    def sample():
        own = []
        for _ in range(5):
            own.append(memory_kb(run.root()))
            time.sleep(0.5)
        return {"own_pss": statistics.median(p for p, _ in own), "own_uss": statistics.median(u for _, u in own),
                "tree": settled(run.root())}

    try:
        if run.readline(LOAD_TIMEOUT_S + 15) != "ready before":
            log("  walks: the start page did not load")
            return rewalks
        time.sleep(WALK_SETTLE_S - SETTLE_S)
        rewalks["before"] = sample()
        started = time.monotonic()
        run.say()
        for _ in range(args.walks):
            line = run.readline(args.walk_entries * 11 + 30, ("walked ",)) or ""
            if not line.startswith("walked "):
                log("  walks: the driver did not finish a walk")
                return rewalks
            walk, done, missed = map(int, line.split()[1:4])
            time.sleep(WALK_SETTLE_S - SETTLE_S)
            after = sample()
            after.update(walk=walk, done=done, missed=missed)
            rewalks["after"].append(after)
            log(f"  walks  {walk}: {done} steps ({missed} without a load); window USS {after['own_uss'] / 1024:.1f} MB,"
                f" PSS {after['own_pss'] / 1024:.1f} MB; tree USS {after['tree']['uss'] / 1024:.1f} MB")
            run.say()
        rewalks["seconds"] = time.monotonic() - started
    finally:
        run.stop()
        sites.close()
    return rewalks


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
            f"processes {b['procs']:.0f} -> {a['procs']:.0f}; USS {b['uss'] / 1024:.1f} -> {a['uss'] / 1024:.1f} MB")
    finally:
        run.stop()
        fixture.close()
    return soak


def repaint_side(run, seconds):
    """The window process's CPU over `seconds` on the page that repaints
    every second (its main thread, and the whole process), and the tree."""
    time.sleep(SETTLE_S)
    before = settled(run.root())
    pid = run.root()
    main, whole = thread_ticks(pid), proc_table()[pid][2]
    time.sleep(seconds)
    table = proc_table()
    per_minute = 60.0 / seconds / CLK_TCK
    pids = tree(pid, table)
    return {"main": (thread_ticks(pid) - main) * per_minute, "process": (table[pid][2] - whole) * per_minute,
            "procs": before["procs"], "web": before["web"], "uss": before["uss"],
            "tree": sorted(table[p][1] for p in pids)}


def measure_repaint(args, content, name="nimbrel"):
    """The repaint cost on a page whose clock changes every second, before one
    image page and after going Back from it; and the tree on both sides.
    `name` is Nimbrel or a variant of it."""
    content.clock_start = True
    fixture = Fixture(content)
    hosts = {k: fixture.host for k in args.keys}
    run = Launch(args, name, hosts, fixture.url, ["repaint", IMAGE_ENTRIES[0][0]], pipes=True, base="driver")
    repaint = {}
    try:
        if run.readline(LOAD_TIMEOUT_S + 30) != "ready before":
            log("  repaint: the clock page did not load")
            return repaint
        repaint["before"] = repaint_side(run, args.repaint)
        run.say()
        if run.readline(LOAD_TIMEOUT_S * 2) != "ready after":
            log("  repaint: the image page and Back did not finish")
            return {}
        repaint["after"] = repaint_side(run, args.repaint)
        run.say()
        b, a = repaint["before"], repaint["after"]
        log(f"  repaint {name:9} main thread {b['main']:.3f} -> {a['main']:.3f} CPU s/min (process {b['process']:.3f} -> "
            f"{a['process']:.3f}); processes {b['procs']:.0f} -> {a['procs']:.0f}, web processes "
            f"{b['web']:.0f} -> {a['web']:.0f}; USS {b['uss'] / 1024:.1f} -> {a['uss'] / 1024:.1f} MB")
    finally:
        run.stop()
        fixture.close()
        content.clock_start = False
    return repaint


