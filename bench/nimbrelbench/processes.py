"""The processes of a program's tree, read from /proc from outside."""

import os
import re
import statistics
import time
from pathlib import Path

CLK_TCK = os.sysconf("SC_CLK_TCK")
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


WEB_PROCESS = "WebKitWebProces"  # the engine's web process, as /proc names it (15 characters)


def memory_kb(pid):
    """(PSS, USS) in kB. PSS shares each library page among the processes
    that map it, so it rises when another program using the same libraries
    ends; USS, the pages only this process holds, does not: growth is judged
    on USS."""
    try:
        text = Path("/proc", str(pid), "smaps_rollup").read_text()
    except OSError:
        return 0, 0
    field = lambda name: int(m.group(1)) if (m := re.search(r"^%s:\s+(\d+) kB" % name, text, re.M)) else 0
    return field("Pss"), field("Private_Clean") + field("Private_Dirty")


def pss_kb(pid):
    return memory_kb(pid)[0]


def uss_kb(pid):
    return memory_kb(pid)[1]


def thread_ticks(pid, tid=None):
    """CPU ticks of one thread (the main thread by default) of a process."""
    try:
        raw = Path("/proc", str(pid), "task", str(tid or pid), "stat").read_text()
    except OSError:
        return 0
    fields = raw[raw.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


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
    memory = {p: memory_kb(p) for p in pids}
    parts = sorted(((table[p][1], memory[p][0]) for p in pids), key=lambda x: -x[1])
    fds = [(table[p][1], fd_count(p)) for p in pids]
    return {"pss": sum(kb for _, kb in parts), "uss": sum(u for _, u in memory.values()),
            "fds": sum(n for _, n in fds), "fdparts": fds, "procs": len(pids),
            "engine": sum(1 for p in pids if table[p][1] not in SANDBOX_HELPERS),
            "web": sum(1 for p in pids if table[p][1] == WEB_PROCESS),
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
    out = {k: statistics.median(s[k] for s in snaps) for k in ("pss", "uss", "fds", "procs", "engine", "web", "selffds")}
    out["samples"] = [s["pss"] for s in snaps]
    out["usssamples"] = [s["uss"] for s in snaps]
    out["parts"] = snaps[-1]["parts"]
    out["fdparts"] = snaps[-1]["fdparts"]
    return out


