#!/usr/bin/python3
"""Responsiveness of the task list while thumbnails are made: adds 100 generated 12-megapixel
JPEGs at once through "添加图片" in the real window (Xvfb, WebKitWebDriver) and records

- the time from the click until the last generated thumbnail shows in the list;
- the longest gap between two animation frames of the page meanwhile (a requestAnimationFrame
  probe in the page);
- the longest round trip of a trivial command (is_model_loaded) asked every 50 ms meanwhile:
  how long the shell's main thread kept the page's calls waiting.

Measures, asserts nothing. Needs Debian's python3-pil.

  /usr/bin/python3 bench/task_list_thumbnails.py --program build/bin/quorv-desktop \
      [--count 100] [--artifacts build/test-artifacts]
"""
import argparse
import json
import os
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import harness  # noqa: E402

ROWS_IMG = "ul[aria-label=\"图片列表\"] li img"
# With a model in place the start-up check loads it and no model dialog covers the list.
FIXTURE_MODEL = Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "models" / "valid.onnx"


def make_photos(folder, count):
    """`count` 4000 x 3000 JPEGs (one picture with texture, linked under many names)."""
    from PIL import Image
    import random
    rng = random.Random(7)
    im = Image.effect_noise((4000, 3000), 40).convert("RGB")
    grad = Image.linear_gradient("L").resize((4000, 3000)).convert("RGB")
    im = Image.blend(im, grad, 0.5)
    first = folder / "photo_000.jpg"
    im.save(first, quality=90)
    paths = [first]
    for i in range(1, count):
        p = folder / f"photo_{i:03d}.jpg"
        os.link(first, p)
        paths.append(p)
    rng.shuffle(paths)
    return sorted(paths)


PROBE = """
window.__bench = {frames: 0, maxFrameGap: 0, maxCall: 0, calls: 0, running: true};
let last = performance.now();
const tick = (t) => {
  const b = window.__bench;
  b.maxFrameGap = Math.max(b.maxFrameGap, t - last);
  last = t;
  b.frames++;
  if (b.running) requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
(async () => {
  while (window.__bench.running) {
    const t0 = performance.now();
    await window.__QUORV_SHELL__.invoke('is_model_loaded', {});
    const b = window.__bench;
    b.maxCall = Math.max(b.maxCall, performance.now() - t0);
    b.calls++;
    await new Promise((r) => setTimeout(r, 50));
  }
})();
return true;
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", type=Path, required=True)
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--artifacts", type=Path, default=Path("build/test-artifacts"))
    args = parser.parse_args()
    args.artifacts.mkdir(parents=True, exist_ok=True)

    with tempfile.TemporaryDirectory(prefix="quorv-bench-") as tmp:
        tmp = Path(tmp)
        photos = make_photos(tmp, args.count)
        answers = tmp / "answers.json"
        answers.write_text(json.dumps({"pick_files": [[str(p) for p in photos]]}))
        xvfb = harness.Xvfb()
        home = harness.ProgramHome()
        harness.install_model(home.root, FIXTURE_MODEL)
        driver = None
        try:
            env = home.env(xvfb.display, {"QUORV_TEST_DIALOG_ANSWERS": str(answers)})
            driver = harness.open_page(env, args.program.resolve(),
                                       args.artifacts / "bench-thumbnails-webdriver.log",
                                       harness.PAGE_READY + " && " +
                                       harness.UiTestCase.LAYOUT_READY)
            time.sleep(1.0)
            driver.execute(PROBE)
            time.sleep(0.5)
            start = time.monotonic()
            driver.click(harness.by_text("添加图片"))
            harness.wait_until(lambda: driver.execute(
                f"const imgs = document.querySelectorAll('{ROWS_IMG}');"
                "return imgs.length === arguments[0] && "
                "Array.from(imgs).every((i) => i.src.startsWith('data:'));", args.count),
                600, "every generated thumbnail", interval=0.05)
            elapsed = time.monotonic() - start
            stats = driver.execute("window.__bench.running = false; return window.__bench;")
        finally:
            if driver:
                driver.stop()
            xvfb.stop()
            home.remove()
    print(f"images: {args.count} x 4000x3000 JPEG")
    print(f"until the last generated thumbnail shows: {elapsed:.2f} s "
          f"({elapsed / args.count * 1000:.0f} ms per image)")
    print(f"longest gap between animation frames: {stats['maxFrameGap']:.0f} ms "
          f"({stats['frames']} frames)")
    print(f"longest is_model_loaded round trip: {stats['maxCall']:.0f} ms ({stats['calls']} calls)")


if __name__ == "__main__":
    main()
