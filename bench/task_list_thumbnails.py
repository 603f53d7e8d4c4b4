#!/usr/bin/python3
"""Responsiveness and memory of the window while images are added, in the real window (Xvfb,
WebKitWebDriver). Three scenarios (--scenario, default all):

- photos: 100 generated 12-megapixel JPEGs added at once through "添加图片";
- large: one 48-megapixel PNG (8000 x 6000, about 140 MB) added, selected and run;
- junk: files no decoder accepts (2 GB of zeros named .png, 512 MB of zeros named .png, a
  PNG header declaring 20000 x 20000 pixels in a 600 MB file) added, each selected and run.

Each records:
- the time from the click until the last generated thumbnail shows (photos);
- the longest gap between two animation frames of the page (a requestAnimationFrame probe);
- the longest round trip of a trivial command (is_model_loaded) asked every 50 ms: how long
  the shell's main thread kept the page's calls waiting;
- the longest stall of the page's event loop (a 10 ms timer firing late): script, layout or a
  synchronous decode holding the page's thread, whether or not a frame was due;
- clicks on the list's rows made by the page every second (--click-every), in turn on the
  first twelve rows: the time from when the click was due until the frame after its handler
  ran (a busy page delays both), p95 and longest. Each click selects a photo, so the preview
  loads it;
- memory: the page process's (WebKitWebProcess) and the program's peak resident memory
  (VmHWM) and their resident memory before the add and at most during the scenario.

Measures, asserts nothing. Needs Debian's python3-pil.

  /usr/bin/python3 bench/task_list_thumbnails.py --program build/bin/quorv-desktop \\
      [--scenario photos|large|junk] [--count 100] [--artifacts build/test-artifacts]
"""
import argparse
import json
import os
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import harness  # noqa: E402
from page_probe import FRAMES_AND_CALLS  # noqa: E402
from procs import children, comm, status_kib  # noqa: E402

ROWS = "ul[aria-label=\"图片列表\"] li"
# With a model in place the start-up check loads it and no model dialog covers the list.
FIXTURE_MODEL = Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "models" / "valid.onnx"


def textured(width, height):
    from PIL import Image
    im = Image.effect_noise((width, height), 40).convert("RGB")
    grad = Image.linear_gradient("L").resize((width, height)).convert("RGB")
    return Image.blend(im, grad, 0.5)


def make_photos(folder, count):
    """`count` 4000 x 3000 JPEGs (one picture with texture, linked under many names)."""
    first = folder / "photo_000.jpg"
    textured(4000, 3000).save(first, quality=90)
    paths = [first]
    for i in range(1, count):
        p = folder / f"photo_{i:03d}.jpg"
        os.link(first, p)
        paths.append(p)
    return sorted(paths)


def make_large(folder):
    path = folder / "large_48mp.png"
    textured(8000, 6000).save(path, compress_level=1)
    return [path]


def make_junk(folder):
    import struct
    import zlib
    zeros = folder / "zeros_2gb.png"
    with open(zeros, "wb") as f:
        f.truncate(2 << 30)
    half = folder / "zeros_512mb.png"
    with open(half, "wb") as f:
        f.truncate(512 << 20)
    body = b"IHDR" + struct.pack(">IIBBBBB", 20000, 20000, 8, 6, 0, 0, 0)
    header = (b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + body
              + struct.pack(">I", zlib.crc32(body)) + struct.pack(">I", 1 << 20) + b"IDAT")
    over = folder / "over_limit.png"
    with open(over, "wb") as f:
        f.write(header)
        f.truncate(600 << 20)
    return [zeros, half, over]


PROBE = FRAMES_AND_CALLS + """
(async () => {
  let k = 0;
  while (window.__bench.running) {
    const every = arguments[1];
    if (every <= 0) return;
    const due = performance.now() + every;
    await new Promise((r) => setTimeout(r, every));
    const rows = document.querySelectorAll(arguments[0]);
    if (rows.length === 0 || !window.__bench.clicking) continue;
    const t0 = performance.now();
    rows[k++ % Math.min(rows.length, 12)].click();
    const t1 = performance.now();
    await new Promise((r) => requestAnimationFrame(() => r()));
    const t2 = performance.now();
    window.__bench.clicks.push(t2 - due);
    (window.__bench.clickParts ??= []).push([t0 - due, t1 - t0, t2 - t1]);
  }
})();
return true;
"""


class MemoryWatch:
    """Resident memory of the program and its page process, sampled every 50 ms."""

    def __init__(self, program_pid):
        self.program = program_pid
        pages = [c for c in children(program_pid) if comm(c).startswith("WebKitWebProces")]
        self.page = pages[0] if pages else None
        self.base = {"program": status_kib(self.program, "VmRSS", 0),
                     "page": status_kib(self.page, "VmRSS", 0) if self.page else 0}
        self.peak = dict(self.base)
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            for name, pid in (("program", self.program), ("page", self.page)):
                if pid:
                    self.peak[name] = max(self.peak[name], status_kib(pid, "VmRSS", 0))
            time.sleep(0.05)

    def stop(self):
        self.running = False
        self.thread.join()
        self.hwm = {"program": status_kib(self.program, "VmHWM", 0),
                    "page": status_kib(self.page, "VmHWM", 0) if self.page else 0}


def row_xpath(name):
    return f"//ul[@aria-label='图片列表']/li[.//p[1][normalize-space(text())='{name}']]"


def wait_generated(driver, count, timeout=600):
    harness.wait_until(lambda: driver.execute(
        f"const imgs = document.querySelectorAll('{ROWS} img');"
        "return imgs.length === arguments[0] && "
        "Array.from(imgs).every((i) => i.src.startsWith('data:'));", count),
        timeout, "every generated thumbnail", interval=0.05)


def wait_statuses(driver, wanted, timeout=600):
    harness.wait_until(lambda: driver.execute(
        f"return Array.from(document.querySelectorAll('{ROWS}'),"
        " (li) => li.querySelectorAll('p')[1].textContent);") == wanted, timeout,
        f"statuses {wanted}", interval=0.1)


def run_scenario(name, args, program):
    with tempfile.TemporaryDirectory(prefix="quorv-bench-") as tmp:
        tmp = Path(tmp)
        files = {"photos": lambda: make_photos(tmp, args.count), "large": lambda: make_large(tmp),
                 "junk": lambda: make_junk(tmp), "idle": lambda: []}[name]()
        answers = tmp / "answers.json"
        answers.write_text(json.dumps({"pick_files": [[str(p) for p in files]]}))
        xvfb = harness.Xvfb()
        home = harness.ProgramHome()
        harness.install_model(home.root, FIXTURE_MODEL)
        driver = None
        try:
            env = home.env(xvfb.display, {"QUORV_TEST_DIALOG_ANSWERS": str(answers)})
            driver = harness.open_page(env, program,
                                       args.artifacts / f"bench-{name}-webdriver.log",
                                       harness.PAGE_READY + " && " +
                                       harness.UiTestCase.LAYOUT_READY)
            wid = harness.mapped_window_of(xvfb.display, "quorv-desktop")[0]
            pid = harness.window_pid(xvfb.display, wid)
            time.sleep(1.0)
            driver.execute(PROBE, ROWS, args.click_every)
            # The web view's first animation frames after the probe starts can take a second or
            # two to come; the scenario starts once they flow, so that pause is not counted.
            harness.wait_until(lambda: driver.execute("return window.__bench.frames;") >= 30, 30,
                               "animation frames to flow", interval=0.1)
            memory = MemoryWatch(pid)
            driver.execute("window.__bench.start = performance.now(); window.__bench.maxFrameGap = 0; "
                           "window.__bench.frames = 0;")
            start = time.monotonic()
            if name != "idle":
                driver.click(harness.by_text("添加图片"))
            figures = {}
            if name == "idle":
                time.sleep(10.0)
            elif name == "photos":
                driver.execute("window.__bench.clicking = true;")
                wait_generated(driver, args.count)
                figures["all generated thumbnails in place"] = f"{time.monotonic() - start:.2f} s"
            elif name == "large":
                driver.execute("window.__bench.clicking = true;")
                wait_generated(driver, 1)
                figures["generated thumbnail in place"] = f"{time.monotonic() - start:.2f} s"
                time.sleep(2.0)  # the preview of the selected photo loads meanwhile
                driver.click(harness.by_text("开始抠图"))
                wait_statuses(driver, ["已完成"])
                figures["until the run ended"] = f"{time.monotonic() - start:.2f} s"
            else:
                harness.wait_until(lambda: len(driver.find_all(
                    f"//ul[@aria-label='图片列表']/li")) == len(files), 30, "the rows")
                time.sleep(3.0)  # the thumbnail requests fail meanwhile
                driver.execute("window.__bench.clicking = true;")
                for p in files:
                    # The page's own row clicks wait while a row is selected and run: one
                    # landing in between would run another row and leave this one idle.
                    driver.execute("window.__bench.clicking = false;")
                    driver.click(row_xpath(p.name))
                    time.sleep(1.0)
                    driver.click(harness.by_text("开始抠图"))
                    driver.execute("window.__bench.clicking = true;")
                    time.sleep(1.0)
                wait_statuses(driver, ["失败"] * len(files))
                time.sleep(1.0)
            stats = driver.execute("window.__bench.running = false; return window.__bench;")
            memory.stop()
            harness.screenshot_root(xvfb.display, args.artifacts / f"bench-{name}.png")
        finally:
            if driver:
                driver.stop()
            xvfb.stop()
            home.remove()
    clicks = sorted(stats["clicks"])
    p95 = clicks[min(len(clicks) - 1, int(len(clicks) * 0.95))] if clicks else float("nan")
    print(f"== {name}: " + (", ".join(p.name for p in files[:3]) or "nothing added") +
          (f" ... ({len(files)} files)" if len(files) > 3 else ""))
    for k, v in figures.items():
        print(f"{k}: {v}")
    print(f"longest gap between animation frames: {stats['maxFrameGap']:.0f} ms "
          f"({stats['frames']} frames)")
    print(f"longest is_model_loaded round trip: {stats['maxCall']:.0f} ms ({stats['calls']} calls)")
    gaps = stats["gaps"]
    print(f"frame gaps over 100 ms: {len(gaps)}; the longest at (ms after the add, length): "
          + ", ".join(f"{a}/{g}" for a, g in sorted(gaps, key=lambda x: -x[1])[:6]))
    lags = stats["lags"]
    print(f"longest stall of the page's event loop: {stats['maxLag']:.0f} ms ({len(lags)} over "
          "100 ms" + (", the longest at (ms after the add, length): " + ", ".join(
              f"{a}/{g}" for a, g in sorted(lags, key=lambda x: -x[1])[:6]) if lags else "") + ")")
    if clicks:
        print(f"row clicks answered: p95 {p95:.0f} ms, longest {clicks[-1]:.0f} ms "
              f"({len(clicks)} clicks)")
        parts = stats.get("clickParts") or []
        for i, name in enumerate(("timer late (page busy before the click)",
                                  "the click's own handler", "click handled -> next frame")):
            v = sorted(p[i] for p in parts)
            print(f"  {name}: median {v[len(v) // 2]:.0f} ms, longest {v[-1]:.0f} ms")
    mb = lambda kb: kb / 1024  # noqa: E731
    for proc in ("page", "program"):
        print(f"{proc} process: resident {mb(memory.base[proc]):.0f} MB before, at most "
              f"{mb(memory.peak[proc]):.0f} MB (+{mb(memory.peak[proc] - memory.base[proc]):.0f} MB), "
              f"peak over its life (VmHWM) {mb(memory.hwm[proc]):.0f} MB")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", type=Path, required=True)
    parser.add_argument("--scenario", choices=["photos", "large", "junk", "idle", "all"], default="all")
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--click-every", type=int, default=1000,
                        help="ms between the page's clicks on rows; 0: none")
    parser.add_argument("--artifacts", type=Path, default=Path("build/test-artifacts"))
    args = parser.parse_args()
    args.artifacts.mkdir(parents=True, exist_ok=True)
    for name in (["photos", "large", "junk"] if args.scenario == "all" else [args.scenario]):
        run_scenario(name, args, args.program.resolve())


if __name__ == "__main__":
    main()
