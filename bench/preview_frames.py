"""Preview benchmark in the real window (measures, never asserts): the frame times while the
view of an 800 x 600 preview over a gradient background is panned and zoomed, and the time
from a run's reply to the result drawn in the view (runs started with "开始抠图", on the 800 x 600
picture or, with --photo, on another one; --photo 12mp makes a 4000 x 3000 photo).

  /usr/bin/python3 bench/preview_frames.py --program build/bin/quorv-desktop \
      --fixtures tests/fixtures [--frames 300] [--runs 5] [--photo 12mp|FILE]

Pan and zoom events are dispatched to the view once per display frame; a frame's time is the
interval between two animation frames, so it includes the view's redraw and everything else
the page does in that frame (16.7 ms is one frame at 60 Hz).
"""
import argparse
import statistics
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True  # the e2e folder is part of the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import harness  # noqa: E402
from test_preview import write_png  # noqa: E402
from preview_memory import make_photo  # noqa: E402


def bench_pixel(width, height):
    return lambda x, y: ((x * 255) // width, (y * 255) // height,
                         128 if (x // 40 + y // 40) % 2 else 40)


# A run started with the panel's "开始抠图", timed from its reply's arrival in the page (the
# shell hands a reply over as JSON text, which the page parses: a parse of text naming a
# "previewPath" is the run's reply) to the new view being ready (its picture loaded and laid
# out, export function registered; seen by a store subscriber as it happens) and to the end of
# the next display frame, in which it is drawn; then the reply's first steps again, each timed
# on its own: the fetch of the written preview's samples and putting them into a canvas.
RUN_AND_TIME = r"""
const store = window.__QUORV_E2E__.store;
const s = store.getState();
const id = s.selectedTaskId;
const oldResult = s.tasks.find(t => t.id === id).result;
const oldExport = s.exportFn;
let replied = null;
let ready = null;
let readySeen;
const seen = new Promise(r => { readySeen = r; });
const parse = JSON.parse;
JSON.parse = function (text, ...rest) {
  if (replied === null && typeof text === 'string' && text.includes('"previewPath"'))
    replied = performance.now();
  return parse.call(this, text, ...rest);
};
const stop = store.subscribe((now) => {
  const shown = now.tasks.find(t => t.id === id)?.result;
  if (replied !== null && ready === null && shown !== oldResult && now.exportFn !== null &&
      now.exportFn !== oldExport) {
    ready = performance.now();
    readySeen();
  }
});
try {
  [...document.querySelectorAll('button')].find(b => b.textContent.trim() === '开始抠图').click();
  await seen;
  await new Promise(r => requestAnimationFrame(r));
  // The new view's redraw runs in this frame; a task queued now runs after it.
  await new Promise(r => setTimeout(r, 0));
} finally {
  stop();
  JSON.parse = parse;
}
const drawn = performance.now();
// The steps alone, once the page has settled after the new view.
await new Promise(r => setTimeout(r, 300));
const preview = store.getState().tasks.find(t => t.id === id).result.previewPath;
const t0 = performance.now();
const response = await fetch(window.__QUORV_SHELL__.convertFileSrc(preview) + '?samples', {cache: 'no-store'});
const bytes = await response.arrayBuffer();
const t1 = performance.now();
// A program that answers the file itself (not samples) has it decoded instead.
const w = Number(response.headers.get('X-Samples-Width')), h = Number(response.headers.get('X-Samples-Height'));
const c = document.createElement('canvas');
if (w > 0 && h > 0) {
  c.width = w;
  c.height = h;
  c.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(bytes), w, h), 0, 0);
} else {
  const img = new Image();
  img.src = URL.createObjectURL(new Blob([bytes]));
  await img.decode();
  URL.revokeObjectURL(img.src);
}
const t2 = performance.now();
c.width = 0;
return [ready - replied, drawn - replied, t1 - t0, t2 - t1];
"""

FRAMES = r"""
const [mode, count] = args;
const view = document.querySelector('[data-testid=preview-view]');
const box = view.getBoundingClientRect();
const cx = box.left + box.width / 2, cy = box.top + box.height / 2;
const frame = () => new Promise(r => requestAnimationFrame(r));
const pointer = (type, x) => view.dispatchEvent(new PointerEvent(type, {
  pointerId: 41, pointerType: 'mouse', button: 1, buttons: 4, clientX: x, clientY: cy,
  bubbles: true, cancelable: true}));
if (mode === 'pan') pointer('pointerdown', cx);
await frame();
let last = await frame();
const times = [];
for (let i = 0; i < count; i++) {
  if (mode === 'pan') pointer('pointermove', cx + 80 * Math.sin(i / 10));
  else if (mode === 'zoom') view.dispatchEvent(new WheelEvent('wheel', {deltaY: Math.sin(i / 6) > 0 ? 100 : -100,
    clientX: cx + 50, clientY: cy, bubbles: true, cancelable: true}));
  const now = await frame();
  times.push(now - last);
  last = now;
}
if (mode === 'pan') pointer('pointerup', cx);
return times;
"""


def run_long(driver, body):
    """driver.run_async for a script that includes a run: it may take minutes on a loaded
    machine, beyond the driver's usual HTTP wait."""
    script = ("const done = arguments[arguments.length - 1];"
              "(async () => {" + body + "})().then(v => done({ok: true, v}), "
              "e => done({ok: false, e: String(e)}));")
    out = driver._request("POST", f"/session/{driver.session}/execute/async",
                          {"script": script, "args": []}, timeout=900)
    if not out["ok"]:
        raise harness.PageRejection(out["e"])
    return out["v"]


def summary(times):
    ordered = sorted(times)
    p95 = ordered[int(0.95 * (len(ordered) - 1))]
    return (f"mean {statistics.fmean(times):.2f} ms, median {statistics.median(times):.2f}, "
            f"p95 {p95:.2f}, max {max(times):.2f}, over 16.7 ms: "
            f"{sum(t > 16.7 for t in times)} of {len(times)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", type=Path, required=True)
    parser.add_argument("--fixtures", type=Path, required=True)
    parser.add_argument("--frames", type=int, default=300)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--photo", type=Path,
                        help="time the runs on this picture instead of the 800 x 600 one; "
                             "'12mp' makes a 4000 x 3000 JPEG as preview_memory.py does")
    args = parser.parse_args()

    xvfb = harness.Xvfb()
    home = harness.ProgramHome()
    driver = None
    try:
        # With a model in place the start-up check loads it: the store knows the model is
        # there, so no model dialog covers the view and "开始抠图" runs.
        harness.install_model(home.root, args.fixtures / "models" / "valid.onnx")
        folder = Path(tempfile.mkdtemp(dir=home.root))
        picture = folder / "bench.png"
        write_png(picture, 800, 600, bench_pixel(800, 600))
        run_picture = picture
        if args.photo is not None and str(args.photo) == "12mp":
            run_picture = folder / "photo.jpg"
            make_photo(run_picture)
        elif args.photo is not None:
            run_picture = args.photo
        log = Path(tempfile.mkdtemp(dir=home.root)) / "webdriver.log"
        driver = harness.open_page(home.env(xvfb.display), args.program, log)
        # A timed script includes its run, which takes long on a loaded machine.
        driver.cmd("POST", "/timeouts", {"script": 600000})
        harness.wait_until(lambda: driver.execute(
            f"return {harness.UiTestCase.LAYOUT_READY};"), 60, "the layout")
        driver.run_async("await window.__QUORV_SHELL__.invoke('init_model', "
                         "{modelPath: args[0], provider: 'coreml'});",
                         str(args.fixtures / "models" / "valid.onnx"))
        driver.run_async("""
          const store = window.__QUORV_E2E__.store;
          store.getState().updateSettings({bgType: 'gradient', bgOpacity: 100, bgGradient: {
            type: 'linear', x1: 0, y1: 0, x2: 1, y2: 1,
            colorStops: [{offset: 0, color: '#ff8800'}, {offset: 1, color: '#2244ff'}]}});
          window.__QUORV_SHELL__.deliver('file-drop', {paths: [args[0]], position: {x: 0, y: 0}});
          while (store.getState().tasks.length === 0) await new Promise(r => setTimeout(r, 20));
          store.getState().selectTask(store.getState().tasks[0].id);
          while (store.getState().exportFn === null) await new Promise(r => setTimeout(r, 20));
          """, str(run_picture))

        timed = [run_long(driver, RUN_AND_TIME) for _ in range(args.runs)]
        size = driver.execute("const c = document.querySelector('[data-testid=preview-view] "
                              "canvas'); return [c.width, c.height, window.devicePixelRatio];")
        print(f"view canvas {size[0]} x {size[1]} (device pixel ratio {size[2]}), "
              f"preview 800 x 600, gradient background")
        for i, what in enumerate(("view ready", "drawn")):
            times = [t[i] for t in timed]
            ordered = sorted(times)
            print(f"reply to {what}, {args.runs} runs of {run_picture.name}: "
                  + ", ".join(f"{t:.1f}" for t in times)
                  + f" ms (median {statistics.median(times):.1f}, "
                  f"p95 {ordered[int(0.95 * (len(ordered) - 1))]:.1f})")
        for i, what in ((2, "fetch of the preview's samples alone"),
                        (3, "putting them into a canvas (or decoding the file) alone")):
            times = [t[i] for t in timed]
            print(f"{what}: " + ", ".join(f"{t:.1f}" for t in times)
                  + f" ms (median {statistics.median(times):.1f})")
        for mode in ("pan", "zoom"):
            times = driver.run_async(FRAMES, mode, args.frames)
            print(f"{mode:4} frame times: {summary(times)}")
        idle = driver.run_async(FRAMES, "idle", args.frames)
        print(f"idle frame times (no events, for reference): {summary(idle)}")
    finally:
        if driver:
            driver.stop()
        xvfb.stop()
        home.remove()


if __name__ == "__main__":
    main()
