"""What the window benchmarks read of running processes from /proc: the program's children
(its web process among them), their names and their memory figures."""
from pathlib import Path


def _parents():
    """Every process id under its parent's."""
    found = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            ppid = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue  # ended meanwhile
        found.setdefault(ppid, []).append(int(entry.name))
    return found


def children(pid):
    return _parents().get(pid, [])


def descendants(pid):
    tree = _parents()
    found, todo = [], [pid]
    while todo:
        for c in tree.get(todo.pop(), []):
            found.append(c)
            todo.append(c)
    return found


def comm(pid):
    """The process's name; empty once it has ended."""
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return ""


def status_kib(pid, field, default=None):
    """A kB figure of /proc/<pid>/status (VmRSS, VmHWM, RssAnon, ...); `default` when the
    process has ended or has no such line, or KeyError without one."""
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except OSError:
        pass
    if default is None:
        raise KeyError(field)
    return default
