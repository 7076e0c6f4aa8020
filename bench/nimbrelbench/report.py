"""The table, the targets and bench/results.md."""

import os
import statistics
import threading
import time

from .fixture import WALK_KEEPING, WALK_SETTLE_S
from .processes import by_kind, fds_by_kind
from .timeline import report_timeline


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


WALK_SETTLE_NOTE = "10 s"


def report(args, results, parts, walks, soak, repaint, load, started, traced=None, rewalks=None):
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
    cores = os.cpu_count()
    pinned = f"the programs pinned to cores {args.cores} with taskset" if args.cores else "the programs not pinned"
    out.append(f"Run of {time.strftime('%Y-%m-%d %H:%M')} UTC, {cores} cores, {pinned}; load average (1 min) during the "
               f"run {load.mean():.1f} on average, {load.peak():.1f} at most. {args.rounds} rounds of start-up, {min(args.rounds, args.long_rounds)} of them with page switches "
               f"and idle (programs alternated round by round, order rotated each round), {args.switches} switches a "
               f"round, {args.cycles} refresh cycles. Cells: median (min–max).")
    if load.peak() > cores / 4:
        out.append("")
        out.append(f"**Warning: the machine was busy** (load average up to {load.peak():.1f} on {cores} cores, above a "
                   f"quarter of them): other work shared the processors, and absolute figures are slower than on a "
                   f"quiet machine; the ratios within the run are what to read.")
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
    if traced:
        out.extend(report_timeline(traced, results))
    if walks:
        out.append(f"Walk of the catalogue: every visible entry once, each endpoint on a stand-in site of its own "
                   f"(127.0.0.2 onwards); figures at rest {WALK_SETTLE_S} s after the start page's load and {WALK_SETTLE_S} s after the walk, each the median of 5 samples. "
                   f"\"Engine\" processes leave out the sandbox's wrappers (bwrap, xdg-dbus-proxy).")
        out.append("")
        out.append("| | steps | PSS at rest (MB) | PSS after (MB) | after / at rest | USS at rest → after (MB) "
                   "| processes | engine processes | descriptors | Back, to its load's end (ms) |")
        out.append("|---|---|---|---|---|---|---|---|---|---|")
        for p, w in walks.items():
            b, a = w["before"], w["after"]
            backs = w.get("backs")
            back = (f"{statistics.median(backs):.0f} ({min(backs):.0f}–{max(backs):.0f}), {len(backs)} Backs"
                    if backs else "—")
            out.append(f"| {NAMES.get(p, p)} | {w['steps']} | {b['pss'] / 1024:.1f} | {a['pss'] / 1024:.1f} | "
                       f"{a['pss'] / b['pss']:.2f} | {b['uss'] / 1024:.1f} → {a['uss'] / 1024:.1f} | "
                       f"{b['procs']:.0f} → {a['procs']:.0f} | "
                       f"{b['engine']:.0f} → {a['engine']:.0f} | {b['fds']:.0f} → {a['fds']:.0f} | {back} |")
        out.append("")
        for p, w in walks.items():
            out.append(f"- {NAMES.get(p, p)} at rest, PSS MB by process: " + by_kind(w["before"]["parts"]))
            out.append(f"- {NAMES.get(p, p)} after the walk, PSS MB by process: " + by_kind(w["after"]["parts"])
                       + "; descriptors by process: " + fds_by_kind(w["after"]["fdparts"]))
        out.append("")
    if rewalks and rewalks.get("after"):
        b = rewalks["before"]
        out.append(f"Repeated walks: the first {rewalks['entries']} entries of the catalogue, {len(rewalks['after'])} "
                   f"times in one window, each endpoint on a stand-in site of its own; the window's own process and "
                   f"the whole tree at rest before and {WALK_SETTLE_NOTE} after each walk, medians of 5 samples.")
        out.append("")
        out.append("| | window USS (MB) | window PSS (MB) | change of window USS (MB) | tree USS (MB) | steps without a load |")
        out.append("|---|---|---|---|---|---|")
        out.append(f"| at rest | {b['own_uss'] / 1024:.1f} | {b['own_pss'] / 1024:.1f} | | {b['tree']['uss'] / 1024:.1f} | |")
        last = b["own_uss"]
        for a in rewalks["after"]:
            out.append(f"| after walk {a['walk']} | {a['own_uss'] / 1024:.1f} | {a['own_pss'] / 1024:.1f} | "
                       f"{(a['own_uss'] - last) / 1024:+.1f} | {a['tree']['uss'] / 1024:.1f} | {a['missed']} |")
            last = a["own_uss"]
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
        ussgrowth = 100.0 * (a["uss"] - b["uss"]) / b["uss"]
        out.append(f"| USS of the tree (MB) | {b['uss'] / 1024:.1f} | {a['uss'] / 1024:.1f} | {ussgrowth:+.1f} % |")
        out.append(f"| descriptors, the tree | {b['fds']:.0f} | {a['fds']:.0f} | {a['fds'] - b['fds']:+.0f} |")
        out.append(f"| descriptors, the program | {b['selffds']:.0f} | {a['selffds']:.0f} | "
                   f"{a['selffds'] - b['selffds']:+.0f} |")
        out.append(f"| processes | {b['procs']:.0f} | {a['procs']:.0f} | {a['procs'] - b['procs']:+.0f} |")
        out.append("")
        for when, snap in (("before", b), ("after", a)):
            out.append(f"- PSS MB by process {when}: " + ", ".join(f"{c} {kb / 1024:.1f}" for c, kb in snap["parts"]))
        out.append("")
    if repaint:
        out.append(f"Repaint: the window process on a page whose clock changes every second, {args.repaint} s before "
                   f"one image page and {args.repaint} s after going Back from it (CPU seconds a minute, medians of "
                   f"{args.repaint_rounds} runs); the tree's processes on both sides.")
        out.append("")
        out.append("| | main thread before → after | ratio | whole process before → after | ratio "
                   "| processes | web processes | USS of the tree (MB) |")
        out.append("|---|---|---|---|---|---|---|---|")
        for p, sides in repaint.items():
            m = repaint_medians(sides)
            out.append(f"| {NAMES.get(p, p)} | {m['main'][0]:.3f} → {m['main'][1]:.3f} | {m['mainratio']:.2f} | "
                       f"{m['process'][0]:.3f} → {m['process'][1]:.3f} | {m['processratio']:.2f} | "
                       f"{m['procs'][0]:.0f} → {m['procs'][1]:.0f} | {m['web'][0]:.0f} → {m['web'][1]:.0f} | "
                       f"{m['uss'][0] / 1024:.1f} → {m['uss'][1] / 1024:.1f} |")
        out.append("")
    out.append("Targets (ratios of this run's medians):")
    out.append("")
    for text, met in targets(med, walks, soak, repaint):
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


def repaint_medians(sides):
    """Medians over runs of each side's figures, and of the after/before ratios."""
    out = {k: (statistics.median(s["before"][k] for s in sides), statistics.median(s["after"][k] for s in sides))
           for k in ("main", "process", "procs", "web", "uss")}
    for k in ("main", "process"):
        out[k + "ratio"] = statistics.median(s["after"][k] / s["before"][k] if s["before"][k] else float("inf")
                                             for s in sides)
    return out


def targets(med, walks, soak, repaint):
    """The targets, each as a ratio of this run's medians: (text, met, or None when not measured)."""
    def ratio(key, ref):
        a, b = med.get(("nimbrel", key)), med.get((ref, key))
        return a / b if a is not None and b else None

    def bound(title, key, ref, limit, unit="ms"):
        r = ratio(key, ref)
        if r is None:
            return f"{title} ≤ {limit:.2f} × {NAMES[ref]}", None
        n, o = med[("nimbrel", key)], med[(ref, key)]
        return f"{title} ≤ {limit:.2f} × {NAMES[ref]}: {r:.2f} × ({n:.3g} {unit} vs {o:.3g} {unit})", r <= limit

    yield bound("window mapped", "mapped", "chromium", 0.75)
    yield bound("window mapped", "mapped", "floor", 1.05)
    yield bound("first request", "first", "chromium", 0.95)
    yield bound("first request", "first", "floor", 1.03)
    yield bound("page visible", "visible", "chromium", 1.0)
    yield bound("idle CPU", "idle", "floor", 1.15, "%")
    yield bound("memory at rest", "pss", "chromium", 0.5, "MB")
    walk = walks.get("nimbrel")
    if walk:
        b, a = walk["before"], walk["after"]
        grown = a["uss"] / b["uss"]
        yield (f"after the walk ≤ 1.2 × at rest (USS) and ≤ 5 engine processes: {grown:.2f} × ({b['uss'] / 1024:.1f} → "
               f"{a['uss'] / 1024:.1f} MB), {a['engine']:.0f} engine processes ({a['procs']:.0f} with the sandbox's "
               f"wrappers, {b['procs']:.0f} at rest); {walk['missed']} steps without a load",
               grown <= 1.2 and a["engine"] <= 5 and walk["missed"] == 0)
    else:
        yield "after the walk ≤ 1.2 × at rest and ≤ 5 engine processes", None
    if soak.get("after"):
        b, a = soak["before"], soak["after"]
        growth = 100.0 * (a["uss"] - b["uss"]) / b["uss"]
        # "No growth" in memory: within what one sample's spread shows, and at most 2 %.
        spread = 100.0 * (max(b["usssamples"]) - min(b["usssamples"])) / b["uss"]
        yield (f"{soak['done']} refreshes with no growth: USS {growth:+.1f} % (limit +2 %; before-samples spread "
               f"{spread:.1f} %), tree {a['fds'] - b['fds']:+.0f} descriptors, program {a['selffds'] - b['selffds']:+.0f}, "
               f"{a['procs'] - b['procs']:+.0f} processes, {soak['missed']} cycles without a load",
               growth <= 2 and a["fds"] <= b["fds"] and a["selffds"] <= b["selffds"] and a["procs"] <= b["procs"]
               and soak["missed"] == 0)
    else:
        yield "300 refreshes with no growth", None
    if repaint.get("nimbrel"):
        m = repaint_medians(repaint["nimbrel"])
        yield (f"repaint after one image page ≤ 1.1 × before (main thread): {m['mainratio']:.2f} × ({m['main'][0]:.3f} "
               f"→ {m['main'][1]:.3f} CPU s/min)", m["mainratio"] <= 1.1)
        yield (f"processes after the image page and Back as before: {m['procs'][0]:.0f} → {m['procs'][1]:.0f} "
               f"({m['web'][0]:.0f} → {m['web'][1]:.0f} web processes)", m["procs"][1] <= m["procs"][0])
    else:
        yield "repaint after one image page ≤ 1.1 × before; processes as before", None


HEADER = "Written by `bench/run`: the text between the two markers below is replaced by each run; the rest is kept."


def write_results(path, text):
    begin, end = "<!-- bench/run: begin -->", "<!-- bench/run: end -->"
    old = path.read_text() if path.exists() else "%s\n\n%s\n%s\n" % (HEADER, begin, end)
    if begin not in old:
        old += "\n%s\n%s\n" % (begin, end)
    head, rest = old.split(begin, 1)
    tail = rest.split(end, 1)[1] if end in rest else ""
    if head.startswith(HEADER):
        head = head[len(HEADER):].lstrip("\n")
    path.write_text(HEADER + "\n\n" + head + begin + "\n" + text + "\n" + end + tail)


class LoadAverage:
    """The machine's one-minute load average, sampled through the run."""

    def __init__(self, every_s=5.0):
        self.samples = [os.getloadavg()[0]]
        self.stop = threading.Event()
        threading.Thread(target=self.sample, args=(every_s,), daemon=True).start()

    def sample(self, every_s):
        while not self.stop.wait(every_s):
            self.samples.append(os.getloadavg()[0])

    def mean(self):
        return statistics.mean(self.samples)

    def peak(self):
        return max(self.samples)
