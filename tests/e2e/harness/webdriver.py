"""The few WebDriver commands the tests need, spoken to WebKitWebDriver over plain HTTP."""
import json
import socket
import subprocess
import urllib.error
import urllib.request
from pathlib import Path

from .output import ProgramOutput
from .waiting import wait_until


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriverError(Exception):
    pass


class WebDriver:
    """The few WebDriver commands the tests need, over urllib."""

    def __init__(self, env, log_path, args=()):
        self.port = free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        self.log = open(log_path, "wb")
        self.program_output = ProgramOutput(log_path)
        self.proc = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}", *args], env=env,
                                     stdout=self.log, stderr=subprocess.STDOUT)
        wait_until(self._ready, 20, "WebKitWebDriver")
        self.session = None

    def _ready(self):
        try:
            return self._request("GET", "/status").get("ready", False)
        except (OSError, WebDriverError):
            return False

    def _request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as resp:
                return json.loads(resp.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            detail = e.read().decode(errors="replace")
            raise WebDriverError(f"{method} {path}: {e.code} {detail}") from None

    def start_session(self, binary, args):
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": str(binary), "args": list(args)}}}}
        value = self._request("POST", "/session", caps, timeout=90)
        self.session = value["sessionId"]
        self.cmd("POST", "/timeouts", {"script": 30000, "pageLoad": 30000})

    def cmd(self, method, path, body=None):
        return self._request(method, f"/session/{self.session}{path}", body)

    def execute(self, script, *args):
        return self.cmd("POST", "/execute/sync", {"script": script, "args": list(args)})

    def run_async(self, body, *args):
        """Runs `body` (an async function body) in the page; returns its value or raises with
        the rejection text."""
        script = ("const done = arguments[arguments.length - 1];"
                  "(async (...args) => {" + body + "})(...Array.from(arguments).slice(0, -1))"
                  ".then(v => done({ok: true, v}), e => done({ok: false, e: String(e)}));")
        out = self.cmd("POST", "/execute/async", {"script": script, "args": list(args)})
        if not out["ok"]:
            raise PageRejection(out["e"])
        return out["v"]

    def navigate(self, url):
        self.cmd("POST", "/url", {"url": url})

    # --- elements, as a user finds them --------------------------------------------------------

    ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

    def find_all(self, xpath):
        found = self.cmd("POST", "/elements", {"using": "xpath", "value": xpath})
        return [e[self.ELEMENT] for e in found]

    def find(self, xpath, timeout=10):
        """The first element matching `xpath`, waiting up to `timeout` seconds for it."""
        return wait_until(lambda: (self.find_all(xpath) or [None])[0], timeout, xpath)

    def click(self, xpath, timeout=10):
        element = self.find(xpath, timeout)
        self.cmd("POST", f"/element/{element}/click", {})
        return element

    def type_into(self, element, text):
        self.cmd("POST", f"/element/{element}/value", {"text": text})

    def text(self, element):
        return self.cmd("GET", f"/element/{element}/text")

    def attribute(self, element, name):
        return self.cmd("GET", f"/element/{element}/attribute/{name}")

    def actions(self, *sources):
        """Runs WebDriver input actions (pointer, key and wheel sources), then releases them."""
        self.cmd("POST", "/actions", {"actions": list(sources)})
        self.cmd("DELETE", "/actions")

    def keys(self, *keys):
        """Presses and releases each key in turn (WebDriver key values, e.g. "\ue014")."""
        steps = []
        for k in keys:
            steps += [{"type": "keyDown", "value": k}, {"type": "keyUp", "value": k}]
        self.actions({"type": "key", "id": "keyboard", "actions": steps})

    def page_screenshot(self, path):
        """WebDriver's own picture of the page. The web engine never answers it while the
        view draws without GL compositing, as the program's does: screen_shot serves instead."""
        import base64
        Path(path).write_bytes(base64.b64decode(self.cmd("GET", "/screenshot")))

    def stop(self):
        if self.session:
            try:
                self._request("DELETE", f"/session/{self.session}", timeout=20)
            except (OSError, WebDriverError):
                pass
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        self.log.close()


class PageRejection(Exception):
    """A promise in the page was rejected; the message is the rejection text."""
