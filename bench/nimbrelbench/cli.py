"""The command line of bench/measure.py, and the order of a run."""

import argparse
import re
import time
from pathlib import Path

from . import measurements, timeline
from .display import Screen
from .fixture import RESOURCES, WALK_KEEPING, Content, make_images
from .programs import base_of, catalogue_entries, image_page_template, start
from .progress import log
from .report import ROWS, LoadAverage, report, write_results

PROGRAMS = ["nimbrel", "floor", "chromium", "epiphany"]
PHASES = ["start", "timeline", "switch", "idle", "walk", "walks", "soak", "repaint"]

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
    parser.add_argument("--walks", type=int, default=10, help="walks of the repeated-walks phase")
    parser.add_argument("--walk-entries", type=int, default=20, help="entries in each of those walks")
    parser.add_argument("--backs", type=int, default=8)
    parser.add_argument("--repaint", type=int, default=60, help="seconds of each side of the repaint figure")
    parser.add_argument("--repaint-rounds", type=int, default=1)
    parser.add_argument("--timeline-rounds", type=int, default=5, help="traced starts of Nimbrel and of the floor each")
    parser.add_argument("--only", default="", help="comma-separated phases: " + ",".join(PHASES))
    parser.add_argument("--cores", default="", help="cores to pin every program to (taskset -c LIST)")
    parser.add_argument("--programs", default=",".join(PROGRAMS))
    parser.add_argument("--variant", action="append", default=[], help=parse_variant.__doc__)
    parser.add_argument("--no-write", action="store_true", help="print the table only; bench/results.md stays")
    args = parser.parse_args()
    header = (args.source / "src/core/catalogue/Endpoints.h").read_text()
    args.keys = re.findall(r"^\s*X\((\w+),", header, re.M)
    args.variants = dict(parse_variant(v) for v in args.variant)
    args.programs = args.programs.split(",")
    phases = set(args.only.split(",")) if args.only else set(PHASES)
    started = time.monotonic()
    load = LoadAverage()

    content = Content(make_images(args.build))
    screen = Screen()
    results = {p: {k: [] for _, k, _ in ROWS} for p in args.programs}
    parts, walks, rewalks, soak, repaint, traced = {}, {}, {}, {}, {}, {}
    log(f"{len(args.keys)} endpoint keys; fixture page {len(content.page) // 1024} KB, "
        f"{len(RESOURCES)} resources; images " + ", ".join(f"{e} {len(b) // 1024} KB" for e, b in content.images.items()))
    if phases & {"switch", "walk"} and any(p != "nimbrel" for p in args.programs):
        content.image_page = image_page_template(args, content)
        log("the image page of the programs without a catalogue: Nimbrel's own temp.htm")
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
                measurements.measure_start(args, content, name, results, parts, screen)
        if "switch" in phases and r < args.long_rounds:
            pair = [p for p in ("nimbrel", "floor") if p in programs]
            for name in (pair if r % 2 == 0 else pair[::-1]):
                measurements.measure_switch(args, content, name, results)
        if "idle" in phases and r < args.long_rounds:
            measurements.measure_idle(args, content, order, args.idle, results)
    if "timeline" in phases and args.timeline_rounds:
        log("start-up timeline, traced")
        traced, _ = timeline.measure_timeline(args, content, programs, args.timeline_rounds, screen)
    if "walk" in phases:
        log("walk of the catalogue")
        entries = catalogue_entries(args)
        order = [p for p in programs if p in ("nimbrel", "floor", "chromium", "epiphany")]
        for name in order[:1] + [WALK_KEEPING] * ("nimbrel" in programs) + order[1:]:
            measurements.measure_walk(args, content, name, entries, walks)
    if "walks" in phases and "nimbrel" in programs:
        log(f"{args.walks} walks of {args.walk_entries} entries")
        rewalks = measurements.measure_walks(args, content)
    if "soak" in phases:
        log("unattended hours")
        soak = measurements.measure_soak(args, content)
    nimbrels = [p for p in programs if base_of(args, p) == "nimbrel"]
    if "repaint" in phases and nimbrels:
        log("repaint before and after one image page")
        for r in range(args.repaint_rounds):
            for name in nimbrels if r % 2 == 0 else nimbrels[::-1]:
                if (side := measurements.measure_repaint(args, content, name)):
                    repaint.setdefault(name, []).append(side)
    load.stop.set()
    text = report(args, results, parts, walks, soak, repaint, load, started, traced, rewalks)
    print("\n" + text)
    if not args.no_write:
        write_results(args.results, text)

