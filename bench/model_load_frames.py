#!/usr/bin/python3
"""Responsiveness of the window while the model loads: starts the program in the real window
(Xvfb, WebKitWebDriver) without a model, then has the page call init_model with a generated
network of about 900 MB (the real model's size on disk) and records, until init_model answers,

- the load's duration as the page sees it;
- the longest gap between two animation frames of the page (a requestAnimationFrame probe,
  with a turning spinner on the page as the splash and the dialogs show one);
- the longest round trip of a trivial command (is_model_loaded) asked every 50 ms: how long
  the shell's main thread kept the page's calls waiting;
- the longest stall of the page's event loop (a 10 ms timer firing late).

The network is made once by gen_bench_model.py into --data (default build/bench-data).
Measures, asserts nothing. Needs Debian's python3-onnx and python3-numpy.

  /usr/bin/python3 bench/model_load_frames.py --program build/bin/quorv-desktop [--size-mb 900]
"""
import argparse
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import harness  # noqa: E402
from page_probe import FRAMES_AND_CALLS  # noqa: E402

# A turning spinner, as the splash and the dialog show while the model loads: the page draws a
# frame for every step of it, so a frame gap is time the window could not draw.
PROBE = """
const spin = document.createElement('div');
spin.style.cssText = 'position:fixed;left:8px;top:8px;width:24px;height:24px;z-index:99999;' +
  'border:3px solid #3b82f6;border-top-color:transparent;border-radius:50%;' +
  'animation:spin 1s linear infinite';
document.body.appendChild(spin);
""" + FRAMES_AND_CALLS + """
return true;
"""

# Started and then polled: while a WebDriver script of its own is pending, the web view draws
# few frames, so the load must not be awaited inside one.
LOAD = """
window.__load = null;
const t0 = performance.now();
window.__QUORV_SHELL__.invoke('init_model', {modelPath: arguments[0], provider: 'coreml'})
  .then(() => null, (e) => String(e))
  .then((error) => {
    window.__bench.running = false;
    window.__load = {seconds: (performance.now() - t0) / 1000, error, bench: window.__bench};
  });
return true;
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", type=Path, required=True)
    parser.add_argument("--size-mb", type=int, default=900)
    parser.add_argument("--data", type=Path, default=Path("build/bench-data"))
    parser.add_argument("--artifacts", type=Path, default=Path("build/test-artifacts"))
    args = parser.parse_args()
    args.artifacts.mkdir(parents=True, exist_ok=True)
    model = (args.data / f"bench_model_{args.size_mb}mb.onnx").resolve()
    if not model.exists():
        subprocess.run([sys.executable, str(Path(__file__).with_name("gen_bench_model.py")),
                        str(model), str(args.size_mb)], check=True)

    xvfb = harness.Xvfb()
    home = harness.ProgramHome()
    driver = None
    try:
        driver = harness.open_page(home.env(xvfb.display), args.program.resolve(),
                                   args.artifacts / "bench-model-load-webdriver.log",
                                   harness.PAGE_READY + " && " + harness.UiTestCase.LAYOUT_READY)
        time.sleep(1.0)
        driver.execute(PROBE)
        # Frames may take a second or two to start flowing after the probe starts.
        time.sleep(3.0)
        idle = driver.execute("return {...window.__bench};")
        driver.execute("window.__bench.maxFrameGap = 0; window.__bench.maxCall = 0; "
                       "window.__bench.frames = 0; window.__bench.calls = 0; "
                       "window.__bench.start = performance.now(); return 1;")
        driver.execute(LOAD, str(model))
        result = harness.wait_until(lambda: driver.execute("return window.__load;"), 600,
                                    "init_model to answer", interval=0.5)
    finally:
        if driver:
            driver.stop()
        xvfb.stop()
        home.remove()
    stats = result["bench"]
    print(f"model: {model.name}, {model.stat().st_size / 1e6:.0f} MB")
    print(f"before the load (1 s): longest frame gap {idle['maxFrameGap']:.0f} ms "
          f"({idle['frames']} frames)")
    print(f"init_model: {result['seconds']:.1f} s" +
          (f", failed: {result['error']}" if result["error"] else ""))
    print(f"longest gap between animation frames: {stats['maxFrameGap']:.0f} ms "
          f"({stats['frames']} frames)")
    print(f"longest is_model_loaded round trip: {stats['maxCall']:.0f} ms ({stats['calls']} calls)")
    print(f"longest stall of the page's event loop: {stats['maxLag']:.0f} ms")


if __name__ == "__main__":
    main()
