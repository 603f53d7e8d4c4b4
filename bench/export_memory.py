"""Memory of exporting a 12 MP composite in the real window (measures, never asserts): the
peak resident memory of the page's web process, and of the program's own process that
carries the data URL to the save command, while "另存为..." saves a 4000 x 3000 result over a
colour background, once per output format.

  /usr/bin/python3 bench/export_memory.py --program build/bin/quorv-desktop \
      --fixtures tests/fixtures

Each process's peak (VmHWM) is reset just before the export (writing 5 to clear_refs), so it
is the export's own peak; "before" is the resident size at that moment.
"""
import argparse
import json
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True  # the e2e folder is part of the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import harness  # noqa: E402
from procs import comm, descendants, status_kib  # noqa: E402
from test_export import write_banded_png  # noqa: E402

FORMATS = ("png", "jpg", "webp")


def mib(kib):
    return f"{kib / 1024:.0f} MiB"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", type=Path, required=True)
    parser.add_argument("--fixtures", type=Path, required=True)
    args = parser.parse_args()

    xvfb = harness.Xvfb()
    home = harness.ProgramHome()
    driver = None
    try:
        work = Path(tempfile.mkdtemp(dir=home.root))
        picture = work / "big.png"
        write_banded_png(picture, 4000, 3000)
        answers = work / "answers.json"
        answers.write_text(json.dumps({"save_file": [str(work / f"saved.{f}") for f in FORMATS]}))
        env = home.env(xvfb.display, {"QUORV_TEST_DIALOG_ANSWERS": str(answers)})
        driver = harness.open_page(env, args.program, work / "webdriver.log")
        harness.wait_until(lambda: driver.execute(
            f"return {harness.UiTestCase.LAYOUT_READY};"), 60, "the layout")
        driver.run_async("await window.__QUORV_SHELL__.invoke('init_model', "
                         "{modelPath: args[0], provider: 'coreml'});",
                         str(args.fixtures / "models" / "valid.onnx"))
        driver.run_async("""
          const store = window.__QUORV_E2E__.store;
          window.__QUORV_SHELL__.deliver('file-drop', {paths: [args[0]], position: {x: 0, y: 0}});
          while (store.getState().tasks.length === 0) await new Promise(r => setTimeout(r, 20));
          store.getState().selectTask(store.getState().tasks[0].id);
          store.getState().updateSettings({bgType: 'color', bgColor: '#3366cc', bgOpacity: 100});
          window.__lines = [];
          const log = console.log, error = console.error;
          console.log = (...a) => { window.__lines.push(a.map(String).join(' ')); log(...a); };
          console.error = (...a) => { window.__lines.push(a.map(String).join(' ')); error(...a); };
          """, str(picture))
        procs = descendants(driver.proc.pid)
        web = [p for p in procs if comm(p).startswith("WebKitWebProc")]
        program = [p for p in procs if comm(p).startswith("quorv-desktop")]
        print(f"web processes {web}, program {program}; 4000 x 3000 result, colour background")

        for fmt in FORMATS:
            driver.run_async("""
              const store = window.__QUORV_E2E__.store;
              const s = store.getState();
              s.updateSettings({outputFormat: args[0]});
              const task = s.tasks[0];
              const old = s.exportFn;
              const settings = store.getState().currentSettings;
              s.updateTask(task.id, {settings});
              const result = await window.__QUORV_SHELL__.invoke('process_image',
                {params: {filePath: task.filePath, settings}});
              store.getState().updateTaskResult(task.id, result);
              while (store.getState().exportFn === null || store.getState().exportFn === old)
                await new Promise(r => requestAnimationFrame(r));""", fmt)
            time.sleep(1)
            before = {p: status_kib(p, "VmRSS") for p in web + program}
            for p in web + program:
                Path(f"/proc/{p}/clear_refs").write_text("5")
            start = driver.execute("return window.__lines.length;")
            t0 = time.monotonic()
            # The panel's own button, pressed from the page (it may sit below the panel's fold).
            driver.execute("[...document.querySelectorAll('button')]"
                           ".find(b => b.textContent.trim() === '另存为...').click();")
            lines = harness.wait_until(lambda: driver.execute(
                "const l = window.__lines.slice(arguments[0]);"
                "return l.some(x => /^\\[export\\] (saved to|failed)/.test(x)) ? l : null;", start),
                180, "the export")
            took = time.monotonic() - t0
            print(f"{fmt}: {lines[-1]} ({took:.1f} s)")
            for p in web + program:
                peak = status_kib(p, "VmHWM")
                print(f"  {comm(p):16} before {mib(before[p])}, peak {mib(peak)}, "
                      f"peak above before {mib(peak - before[p])}")
    finally:
        if driver:
            driver.stop()
        xvfb.stop()
        home.remove()


if __name__ == "__main__":
    main()
