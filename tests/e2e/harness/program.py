"""The program under test: a private home for it, its start with the page loaded, its end."""
import json
import os
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path

from .waiting import wait_until
from .webdriver import WebDriver


# The program as the tests meet it: its X window class and its local-storage key.
WM_CLASS = "quorv-desktop"
STORE_KEY = "quorv-desktop-store"


def install_model(root, model):
    """Puts `model` where the program in a private home (`root`, see ProgramHome) looks for its
    model, so that start-up loads it and no model dialog opens."""
    models = Path(root) / "home" / ".local" / "share" / "com.quorv.studio" / "models"
    models.mkdir(parents=True, exist_ok=True)
    shutil.copy(model, models / "model.onnx")


class ProgramHome:
    """A private HOME with XDG folders, so the program touches nothing of the real user."""

    def __init__(self):
        self.root = Path(tempfile.mkdtemp(prefix="quorv-e2e-"))
        self.dirs = {}
        for name, rel in (("HOME", "home"), ("XDG_DATA_HOME", "home/.local/share"),
                          ("XDG_CONFIG_HOME", "home/.config"), ("XDG_CACHE_HOME", "home/.cache"),
                          ("XDG_RUNTIME_DIR", "run")):
            p = self.root / rel
            p.mkdir(parents=True, exist_ok=True)
            self.dirs[name] = str(p)
        os.chmod(self.dirs["XDG_RUNTIME_DIR"], 0o700)
        # Where a program with scripted dialog answers writes down each dialog's request.
        self.dialog_record = self.root / "test-records" / "dialog-requests.jsonl"
        self.dialog_record.parent.mkdir()

    def env(self, display, extra=None):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QUORV_", "XDG_", "DBUS_", "WAYLAND_"))}
        env.update(self.dirs)
        env.update({"DISPLAY": display, "GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1",
                    "DBUS_SESSION_BUS_ADDRESS": "disabled:", "LANG": "C.UTF-8",
                    "QUORV_TEST_DIALOG_REQUESTS": str(self.dialog_record)})
        env.update(extra or {})
        return env

    def dialog_requests(self):
        """What each scripted dialog was asked for, in order: one dict per request with
        dialog ("open", "folder" or "save"), title, suggested_name, folder, filters
        ([{"name", "extensions"}]), multiple and confirm_overwrite."""
        if not self.dialog_record.exists():
            return []
        return [json.loads(line) for line in self.dialog_record.read_text().splitlines()]

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def stop_process(proc, timeout=5):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def process_ended(pid):
    """True once `pid` has exited (a zombie waiting to be reaped counts as ended)."""
    try:
        with open(f"/proc/{pid}/status") as f:
            return any(line.startswith("State:") and "Z" in line.split()[1] for line in f)
    except FileNotFoundError:
        return True


PAGE_READY = "document.readyState === 'complete' && !!window.__QUORV_SHELL__"


def open_page(env, program, log_path, ready=PAGE_READY):
    """WebKitWebDriver driving a fresh instance of `program` whose embedded page has loaded
    and offers the bridge (`ready`, a script expression, holds). The driver is stopped again
    if that does not happen."""
    log_path.parent.mkdir(parents=True, exist_ok=True)
    driver = WebDriver(env, log_path)
    try:
        driver.start_session(program, ["--automation"])
        wait_until(lambda: driver.execute(f"return {ready};"), 30, "the embedded page")
    except Exception:
        driver.stop()
        raise
    return driver
