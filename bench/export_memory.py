"""Time and memory of exporting a 12 MP composite in the real window (measures, never
asserts): "另存为..." saves a 4000 x 3000 result over a colour background, once per output
format and round, through the scripted save dialog (answered at once), and the bench reports
the time from the click to the page's "saved to" line stage by stage, and the peak resident
memory of the page's web process and of the program's own process during the export.

  /usr/bin/python3 bench/export_memory.py --program build/bin/quorv-desktop \\
      --fixtures tests/fixtures [--photo build/bench-data/photo_real.jpg \\
      --model build/bench-data/matte.onnx] [--rounds 3]

Without --photo the picture is the end-to-end test's (bands of matte, a one-pixel green
checker: two distinct rows, which compress to almost nothing); a photograph with
make_photos.py's matte (an opaque ellipse with a soft edge) is the user's case.

Stages, from the page's console lines (stamped in the page) and the program's trace lines
(stamped as they reach its log, read every 2 ms):
  render   the flow's first line to its "pixels:" or "dataUrl length:" line: the full-size
           result loaded and the composite drawn, then read back as samples or encoded by the
           web view
  carry    to the save command's "called" line: the composite crossing the bridge
  backend  to its "written to" line: decoding and encoding (the scripted dialog takes no time)
           and the file written
  reply    to the page's "saved to" line
"load alone" is the written result loaded through its local-file URL and decoded by the page
after the export: the first part of "render" for PNG and WebP (a JPEG result's export loads the
photograph and the mask instead).

Each process's peak (VmHWM) is reset just before the export (writing 5 to clear_refs), so it
is the export's own peak; "before" is the resident size at that moment.
"""
import argparse
import json
import statistics
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.dont_write_bytecode = True  # the e2e folder is part of the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import harness  # noqa: E402
from procs import comm, descendants, status_kib  # noqa: E402
from test_export import write_banded_png  # noqa: E402

FORMATS = ("png", "jpg", "webp")
STAGES = ("render", "carry", "backend", "reply")


def mib(kib):
    return f"{kib / 1024:.0f} MiB"


class LogStamps:
    """The program's trace lines with the wall-clock time (ms) at which each reached the log."""

    def __init__(self, path):
        self.path = path
        self.lines = []
        self._stop = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        with open(self.path, "rb") as log:
            rest = b""
            while not self._stop:
                chunk = log.read()
                if not chunk:
                    time.sleep(0.002)
                    continue
                now = time.time() * 1000
                rest += chunk
                *whole, rest = rest.split(b"\n")
                self.lines += [(now, w.decode(errors="replace")) for w in whole]

    def first_after(self, since, prefix, pattern):
        for t, line in self.lines:
            if t >= since and line.startswith(prefix) and pattern in line:
                return t
        return None

    def stop(self):
        self._stop = True
        self._thread.join()


def stages_of(page_lines, log, started):
    """The stage times (ms) of one export from the page's stamped lines and the program's."""
    def page(pattern):
        return next(t for t, l in page_lines if pattern in l)

    begin = page("[export] bgType=")
    rendered = next(t for t, l in page_lines if "[export] pixels:" in l or
                    "[export] dataUrl length:" in l)
    saved = page("[export] saved to:")
    called = log.first_after(started, "[save_", "] called,")
    written = log.first_after(started, "[save_", "] written to")
    out = {"render": rendered - begin, "total_page": saved - begin}
    if called is not None and written is not None:
        out.update(carry=called - rendered, backend=written - called, reply=saved - written)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", type=Path, required=True)
    parser.add_argument("--fixtures", type=Path, required=True)
    parser.add_argument("--photo", type=Path, help="the picture to run (default: the bands)")
    parser.add_argument("--model", type=Path, help="the network (default: the fixture model)")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--formats", default=",".join(FORMATS))
    args = parser.parse_args()
    formats = args.formats.split(",")

    xvfb = harness.Xvfb()
    home = harness.ProgramHome()
    driver = None
    log = None
    try:
        work = Path(tempfile.mkdtemp(dir=home.root))
        picture = args.photo.resolve() if args.photo else None
        if picture is None:
            picture = work / "big.png"
            write_banded_png(picture, 4000, 3000)
        answers = work / "answers.json"
        saves = [str(work / f"saved{r}.{f}") for r in range(args.rounds) for f in formats]
        answers.write_text(json.dumps({"save_file": saves}))
        env = home.env(xvfb.display, {"QUORV_TEST_DIALOG_ANSWERS": str(answers)})
        log_path = work / "webdriver.log"
        driver = harness.open_page(env, args.program, log_path)
        log = LogStamps(log_path)
        harness.wait_until(lambda: driver.execute(
            f"return {harness.UiTestCase.LAYOUT_READY};"), 60, "the layout")
        model = (args.model or args.fixtures / "models" / "valid.onnx").resolve()
        driver.run_async("await window.__QUORV_SHELL__.invoke('init_model', "
                         "{modelPath: args[0], provider: 'coreml'});", str(model))
        driver.run_async("""
          const store = window.__QUORV_E2E__.store;
          window.__QUORV_SHELL__.deliver('file-drop', {paths: [args[0]], position: {x: 0, y: 0}});
          while (store.getState().tasks.length === 0) await new Promise(r => setTimeout(r, 20));
          store.getState().selectTask(store.getState().tasks[0].id);
          store.getState().updateSettings({bgType: 'color', bgColor: '#3366cc', bgOpacity: 100});
          window.__lines = [];
          const log = console.log, error = console.error;
          const keep = (a) => window.__lines.push([Date.now(), a.map(String).join(' ')]);
          console.log = (...a) => { keep(a); log(...a); };
          console.error = (...a) => { keep(a); error(...a); };
          """, str(picture))
        procs = descendants(driver.proc.pid)
        web = [p for p in procs if comm(p).startswith("WebKitWebProc")]
        program = [p for p in procs if comm(p).startswith("quorv-desktop")]
        print(f"web processes {web}, program {program}; {picture.name} 4000 x 3000, colour "
              f"background; load average {Path('/proc/loadavg').read_text().split()[:3]}")

        times = {f: [] for f in formats}
        for rnd in range(args.rounds):
            for fmt in formats:
                # The run may take longer than a script may wait: started here, waited for below.
                driver.execute("""
                  window.__runDone = false;
                  (async () => {
                    const store = window.__QUORV_E2E__.store;
                    const s = store.getState();
                    s.updateSettings({outputFormat: arguments[0]});
                    const task = s.tasks[0];
                    const old = s.exportFn;
                    const settings = store.getState().currentSettings;
                    s.updateTask(task.id, {settings});
                    const result = await window.__QUORV_SHELL__.invoke('process_image',
                      {params: {filePath: task.filePath, settings}});
                    store.getState().updateTaskResult(task.id, result);
                    while (store.getState().exportFn === null || store.getState().exportFn === old)
                      await new Promise(r => requestAnimationFrame(r));
                  })().then(() => { window.__runDone = true; },
                            e => { window.__runDone = String(e); });""", fmt)
                done = harness.wait_until(lambda: driver.execute("return window.__runDone;"), 600,
                                          "the run")
                if done is not True:
                    raise RuntimeError(f"the run failed: {done}")
                time.sleep(1)
                before = {p: status_kib(p, "VmRSS") for p in web + program}
                for p in web + program:
                    Path(f"/proc/{p}/clear_refs").write_text("5")
                start = driver.execute("return window.__lines.length;")
                started = time.time() * 1000
                t0 = time.monotonic()
                # The panel's own button, pressed from the page (it may sit below the fold).
                driver.execute("[...document.querySelectorAll('button')]"
                               ".find(b => b.textContent.trim() === '另存为...').click();")
                lines = harness.wait_until(lambda: driver.execute(
                    "const l = window.__lines.slice(arguments[0]);"
                    "return l.some(x => /^\\[export\\] (saved to|failed)/.test(x[1])) ? l : null;",
                    start), 300, "the export", interval=0.01)
                took = (time.monotonic() - t0) * 1000
                harness.wait_until(lambda: log.first_after(started, "[save_", "] written to"),
                                   10, "the program's trace line", interval=0.01)
                stages = stages_of(lines, log, started)
                load = driver.run_async("""
                  const t = performance.now();
                  const img = new Image();
                  img.crossOrigin = 'anonymous';
                  img.src = window.__QUORV_SHELL__.convertFileSrc(
                    window.__QUORV_E2E__.store.getState().tasks[0].result.outputPath) +
                    '?load=' + args[0];
                  await img.decode();
                  return performance.now() - t;""", f"{rnd}{fmt}")
                times[fmt].append(took)
                peaks = {p: status_kib(p, "VmHWM") for p in web + program}
                print(f"round {rnd + 1} {fmt}: {lines[-1][1]}")
                print(f"  click to saved {took:.0f} ms; " +
                      ", ".join(f"{k} {stages[k]:.0f}" for k in STAGES if k in stages) +
                      f" ms; load alone {load:.0f} ms; load average "
                      f"{Path('/proc/loadavg').read_text().split()[0]}")
                for p in web + program:
                    print(f"  {comm(p):16} before {mib(before[p])}, peak {mib(peaks[p])}, "
                          f"peak above before {mib(peaks[p] - before[p])}")
        for fmt in formats:
            print(f"{fmt}: click to saved, median of {len(times[fmt])}: "
                  f"{statistics.median(times[fmt]):.0f} ms")
    finally:
        if log:
            log.stop()
        if driver:
            driver.stop()
        xvfb.stop()
        home.remove()


if __name__ == "__main__":
    main()
