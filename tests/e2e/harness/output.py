"""What a program under test prints, and the rule that it prints no GLib, GTK or WebKit
complaint."""
import re
from pathlib import Path

from .waiting import wait_until


class ProgramOutput:
    """What a program under test writes to its standard error, read as it grows: the file it
    goes to (WebKitWebDriver hands the program it starts its own, so the driver's log).

    It holds the rule that the program prints no GLib, GTK, GDK or WebKit CRITICAL or WARNING:
    check() fails on any such line written since the last check, but for the lines the platform
    itself prints under Xvfb, each allowed with its reason."""

    # GLib's log format, with a domain ("(prog:12): Gtk-WARNING **: ...") or without one
    # ("** (prog:12): CRITICAL **: ..."); GTK, GDK and WebKit all log through GLib.
    COMPLAINT = re.compile(r"(?:^|[\s)])(?:[A-Za-z][\w-]*-)?(?:CRITICAL|WARNING) \*\*: ")
    # (pattern, reason) of each line the platform prints whatever the program does.
    ALLOWED = ()

    def __init__(self, path):
        self.path = Path(path)
        self.checked = 0  # bytes already checked

    def _read(self, start):
        try:
            with open(self.path, "rb") as f:
                f.seek(start)
                return f.read()
        except FileNotFoundError:
            return b""

    def lines(self, since=0):
        """The lines written from byte `since` on."""
        return self._read(since).decode(errors="replace").splitlines()

    def size(self):
        """Where the next line will start, for lines(since=...) and wait_for_line."""
        try:
            return self.path.stat().st_size
        except FileNotFoundError:
            return 0

    def wait_for_line(self, part, since, timeout=10):
        """The first line holding `part` written from byte `since` on, once there is one."""
        return wait_until(lambda: next((l for l in self.lines(since) if part in l), None),
                          timeout, f"{part!r} in {self.path.name}")

    @classmethod
    def complaints(cls, text):
        return [line for line in text.splitlines() if cls.COMPLAINT.search(line)
                and not any(re.search(pattern, line) for pattern, _ in cls.ALLOWED)]

    def check(self, final=False):
        """Fails with the complaints among the lines written since the last check; a line
        still being written waits for the next check, unless `final` (the program has ended)."""
        data = self._read(self.checked)
        if not final:
            data = data[:data.rfind(b"\n") + 1]
        self.checked += len(data)
        found = self.complaints(data.decode(errors="replace"))
        if found:
            raise AssertionError(f"the program printed {len(found)} GLib/GTK/WebKit complaints "
                                 f"({self.path.name}):\n" + "\n".join(found[:12]))
