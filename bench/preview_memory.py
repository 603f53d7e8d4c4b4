"""Memory over many runs in the real window (measures, never asserts): one 12 MP photo is run
again and again through the settings panel's "开始抠图", each run awaited until its result is
drawn in the view, and the resident memory of the program and of its web process is sampled.

  /usr/bin/python3 bench/preview_memory.py --program build/bin/quorv-desktop \
      --fixtures tests/fixtures [--runs 100] [--every 10] [--settled 10] [--photo some.jpg]

Without --photo a 4000 x 3000 JPEG is made (smooth colour fields with fine grain, quality 92,
4.0 MB: a camera photo's size on disk). The fixture model keeps inference short, so the figures show
what the shell and the page keep per run. Each sample is taken after the run's view is drawn
and one second of idling; "anon" is RssAnon of /proc/<pid>/status (heap and mappings of no
file), "rss" VmRSS.
"""
import argparse
import os
import random
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True  # the e2e folder is part of the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import harness  # noqa: E402
from procs import comm, descendants, status_kib  # noqa: E402


def make_photo(path, width=4000, height=3000):
    from PIL import Image
    rng = random.Random(25)
    small = Image.new("RGB", (40, 30))
    small.putdata([(rng.randrange(256), rng.randrange(256), rng.randrange(256))
                   for _ in range(40 * 30)])
    fields = small.resize((width, height), Image.BICUBIC)
    noise = Image.effect_noise((width, height), 30).convert("RGB")
    Image.blend(fields, noise, 0.2).save(path, quality=92)


def memory(pid):
    """(VmRSS, RssAnon) in MB."""
    return status_kib(pid, "VmRSS") / 1024, status_kib(pid, "RssAnon") / 1024


DONE = r"""
const store = window.__QUORV_E2E__.store;
const s = store.getState();
const t = s.tasks.find(t => t.id === s.selectedTaskId);
if (t.status === 'error') return 'error: ' + t.error;
return t.status === 'completed' && t.result !== window.__benchOld && s.exportFn !== null;
"""

# Waits in the page, up to 20 s at a time: a script sent by the driver every few hundred
# milliseconds would itself leave work for the page's collector, in proportion to the run time.
WAIT_DONE = ("const until = Date.now() + 20000;"
             "while (Date.now() < until) {"
             "  const done = (() => {" + DONE + "})();"
             "  if (done !== false) return done;"
             "  await new Promise(r => setTimeout(r, 50));"
             "}"
             "return false;")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", type=Path, required=True)
    parser.add_argument("--fixtures", type=Path, required=True)
    parser.add_argument("--photo", type=Path)
    parser.add_argument("--size", default="4000x3000",
                        help="the made photo's width x height when no --photo is given")
    parser.add_argument("--runs", type=int, default=100)
    parser.add_argument("--every", type=int, default=10)
    parser.add_argument("--format", choices=("png", "jpg", "webp"), default="png",
                        help="the output format the runs write (default png)")
    parser.add_argument("--settled", type=int, default=10,
                        help="the run from which the spread of the samples is reported: the "
                             "first runs warm the page up (default 10)")
    parser.add_argument("--smaps", type=Path,
                        help="also keep /proc/<pid>/smaps of both processes at each sample here")
    args = parser.parse_args()

    xvfb = harness.Xvfb()
    home = harness.ProgramHome()
    driver = None
    try:
        harness.install_model(home.root, args.fixtures / "models" / "valid.onnx")
        photo = args.photo
        if photo is None:
            photo = Path(tempfile.mkdtemp(dir=home.root)) / "photo.jpg"
            make_photo(photo, *map(int, args.size.split("x")))
        log = Path(tempfile.mkdtemp(dir=home.root)) / "webdriver.log"
        driver = harness.open_page(home.env(xvfb.display), args.program, log)
        harness.wait_until(lambda: driver.execute(
            f"return {harness.UiTestCase.LAYOUT_READY};"), 60, "the layout")
        driver.run_async("""
          const store = window.__QUORV_E2E__.store;
          store.getState().updateSettings({outputFormat: args[1]});
          window.__QUORV_SHELL__.deliver('file-drop', {paths: [args[0]], position: {x: 0, y: 0}});
          while (store.getState().tasks.length === 0) await new Promise(r => setTimeout(r, 20));
          store.getState().selectTask(store.getState().tasks[0].id);
          while (store.getState().exportFn === null) await new Promise(r => setTimeout(r, 20));
          """, str(photo), args.format)

        program = [p for p in descendants(driver.proc.pid)
                   if os.path.realpath(f"/proc/{p}/exe") == os.path.realpath(args.program)]
        if len(program) != 1:
            raise RuntimeError(f"cannot tell the program's process: {program}")
        web = [p for p in descendants(program[0]) if comm(p).startswith("WebKitWebProces")]
        if len(web) != 1:
            raise RuntimeError(f"cannot tell the web process: {web}")
        pids = {"program": program[0], "web process": web[0]}

        size = photo.stat().st_size / 1e6
        print(f"photo {photo.name}, {size:.1f} MB, output {args.format}; {args.runs} runs, "
              f"sampled every {args.every}")
        print(f"{'runs':>5} " + " ".join(f"{n + ' rss':>17} {n + ' anon':>18}" for n in pids))
        samples = []

        def sample(done):
            time.sleep(1)
            row = [memory(p) for p in pids.values()]
            if args.smaps:
                args.smaps.mkdir(parents=True, exist_ok=True)
                for name, p in pids.items():
                    (args.smaps / f"{name.replace(' ', '_')}-{done}.txt").write_text(
                        Path(f"/proc/{p}/smaps").read_text())
            samples.append((done, row))
            print(f"{done:>5} " + " ".join(f"{rss:>17.1f} {anon:>18.1f}" for rss, anon in row),
                  flush=True)

        sample(0)
        for i in range(1, args.runs + 1):
            # The page keeps the old result itself: a reply sent through the driver would be
            # memory of the driver's making.
            driver.execute("const s = window.__QUORV_E2E__.store.getState();"
                           "window.__benchOld = s.tasks.find(t => t.id === s.selectedTaskId).result;")
            driver.click(harness.by_text("开始抠图"))
            done = harness.wait_until(lambda: driver.run_async(WAIT_DONE), 600, f"run {i}", 0)
            if done is not True:
                raise RuntimeError(done)
            driver.run_async("await new Promise(r => requestAnimationFrame(() => "
                             "requestAnimationFrame(r)));")
            if i == 1 or i % args.every == 0:
                sample(i)
        first = samples[1][1]
        last = samples[-1][1]
        for (name, _), a, b in zip(pids.items(), first, last):
            print(f"{name}: after run 1 {a[0]:.1f} MB rss / {a[1]:.1f} MB anon, after run "
                  f"{samples[-1][0]} {b[0]:.1f} / {b[1]:.1f}: growth {b[0] - a[0]:+.1f} MB rss, "
                  f"{b[1] - a[1]:+.1f} MB anon")
        settled = [row for done, row in samples if done >= args.settled]
        for i, name in enumerate(pids):
            if not settled:
                break
            rss = [row[i][0] for row in settled]
            print(f"{name}: from run {args.settled} on, rss {min(rss):.1f} to {max(rss):.1f} MB: "
                  f"spread {max(rss) - min(rss):.1f} MB")
    finally:
        if driver:
            driver.stop()
        xvfb.stop()
        home.remove()


if __name__ == "__main__":
    main()
