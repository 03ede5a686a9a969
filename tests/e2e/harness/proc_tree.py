"""The process tree as /proc shows it (inside a sandbox: only the sandbox's own processes)."""

import os


def children_map():
    """Parent pid -> the pids of its children, for every process now visible."""
    kids = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        # The name may hold spaces and parentheses; the fields after it do not.
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        kids.setdefault(ppid, []).append(int(entry))
    return kids


def children_of(pid):
    return children_map().get(pid, [])


def descendants(pid):
    """Every pid below `pid`, parents before their children."""
    kids = children_map()
    out, todo = [], [pid]
    while todo:
        for child in kids.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out
