"""What the program leaves behind and whom it talks to, seen with strace: start-up, a model
load and a run in the real window write no file of the inference runtime's telemetry and
attempt no network connection; stale temporaries of an ended run are gone after start-up,
and nothing else in the output folder is touched. Also: the temporaries that a killed
program left in a chosen output folder and beside a saved file go at the next start.

  python3 test_no_traces.py --program build/bin/quorv-desktop --fixtures tests/fixtures \
      --artifacts build/test-artifacts
"""
import base64
import json
import re
import shutil
import unittest
from pathlib import Path

import harness

ARGS = None

# A plain run: the cut-out as PNG on transparency.
RUN_SETTINGS = {"mode": "foreground", "outputFormat": "png", "quality": 95,
                "bgType": "transparent", "maintainAspectRatio": True}


def load_model(driver):
    """Loads the fixture model through the page's bridge; answers the page's command caller."""
    def invoke(cmd, args):
        return driver.run_async(
            "return await window.__QUORV_SHELL__.invoke(args[0], args[1]);", cmd, args)

    model = ARGS.fixtures / "models" / "valid.onnx"
    assert invoke("init_model", {"modelPath": str(model), "provider": "coreml"}) is None
    return invoke

# Files the runtime's telemetry writes when it is on (a debug log in /tmp, a device id and
# an event store under the user's cache).
TELEMETRY_MARKS = ("mat-debug-", "/.onnxruntime", "onnxruntime.db", "DeveloperTools")
INET_CALL = re.compile(r"\b(connect|sendto|sendmsg|bind)\(.*sa_family=AF_INET6?\b")
# The automation session's own channel: the web view's inspector server, which the program
# binds on 127.0.0.1 because the test drives it (--automation), and its clients.
AUTOMATION_BIND = re.compile(
    r"\bbind\(.*sa_family=AF_INET, sin_port=htons\((\d+)\), sin_addr=inet_addr\(\"127\.0\.0\.1\"\)")


class NoTracesTest(unittest.TestCase):
    def test_start_load_and_run_leave_no_telemetry_and_connect_nowhere(self):
        strace = shutil.which("strace")
        self.assertIsNotNone(strace, "strace is missing (scripts/setup installs it)")
        xvfb = harness.Xvfb()
        home = harness.ProgramHome()
        self.addCleanup(home.remove)
        self.addCleanup(xvfb.stop)
        root = home.root
        out_dir = Path(home.dirs["HOME"]) / "Downloads" / "quorv_output"
        out_dir.mkdir(parents=True)
        stale = out_dir / ".old_matting.png.part-Ab12Cd"
        stale.write_bytes(b"")
        kept = {out_dir / "old_matting.png": b"user", out_dir / ".notes.part-1": b"user",
                out_dir / "old_matting.png.part-Ab12Cd": b"user"}
        for path, data in kept.items():
            path.write_bytes(data)

        log = root / "strace.log"
        traced = root / "quorv-traced"
        traced.write_text(f'#!/bin/sh\nexec "{strace}" -f -qq -s 512 -e trace=%file,%network '
                          f'-o "{log}" "{ARGS.program}" "$@"\n')
        traced.chmod(0o755)
        # Other programs on the machine may have left such logs, under pids ours reuse.
        logs_before = set(Path("/tmp").glob("mat-debug-*.log"))
        env = home.env(xvfb.display)
        driver = harness.open_page(env, traced, ARGS.artifacts / "e2e-no-traces-webdriver.log")
        try:
            # The sweep runs beside the window's start.
            harness.wait_until(lambda: not stale.exists(), 30, "the stale temporary to go")
            for path, data in kept.items():
                self.assertEqual(path.read_bytes(), data, path)

            invoke = load_model(driver)
            settings = dict(RUN_SETTINGS)
            photo = ARGS.fixtures / "images" / "orient_6.jpg"
            result = invoke("process_image", {"params": {"filePath": str(photo),
                                                         "settings": settings}})
            self.assertTrue(Path(result["outputPath"]).is_file())

            wid = harness.mapped_window_of(xvfb.display, harness.WM_CLASS)[0]
            pid = harness.window_pid(xvfb.display, wid)
            harness.close_window(xvfb.display, wid)
            harness.wait_until(lambda: harness.process_ended(pid), 15, "the program to end")
        finally:
            driver.stop()
        driver.program_output.check(final=True)

        lines = log.read_text(errors="replace").splitlines()
        self.assertTrue(any("quorv-desktop" in l and "execve(" in l for l in lines),
                        "strace did not trace the program")
        pids = {l.split()[0] for l in lines if l.split() and l.split()[0].isdigit()}
        telemetry = [l for l in lines if any(m in l for m in TELEMETRY_MARKS)]
        self.assertEqual(telemetry, [], "the runtime's telemetry touched files")
        automation = {f'sin_port=htons({m.group(1)}), sin_addr=inet_addr("127.0.0.1")'
                      for m in map(AUTOMATION_BIND.search, lines) if m}
        self.assertEqual(len(automation), 1, "the automation session's server was not seen")
        network = [l for l in lines
                   if INET_CALL.search(l) and not any(a in l for a in automation)]
        self.assertEqual(network, [], "a network connection was attempted")
        self.assertFalse((Path(home.dirs["XDG_CACHE_HOME"]) / "Microsoft").exists())
        self.assertFalse((Path(home.dirs["HOME"]) / ".cache" / "Microsoft").exists())
        new_logs = set(Path("/tmp").glob("mat-debug-*.log")) - logs_before
        self.assertEqual([p for p in new_logs if p.name[len("mat-debug-"):-4] in pids], [])
        # Nothing of this program's own is left in the output folder either.
        self.assertEqual(sorted(p.name for p in out_dir.glob(".*.part-*")), [".notes.part-1"])

    def test_temporaries_in_chosen_folders_go_at_the_next_start(self):
        xvfb = harness.Xvfb()
        home = harness.ProgramHome()
        self.addCleanup(home.remove)
        self.addCleanup(xvfb.stop)
        root = home.root
        chosen = root / "chosen"
        saves = root / "saves"
        saves.mkdir()
        answers = root / "answers.json"
        answers.write_text(json.dumps({"save_file": [str(saves / "saved.png")]}))
        env = home.env(xvfb.display, {"QUORV_TEST_DIALOG_ANSWERS": str(answers)})
        photo = ARGS.fixtures / "images" / "orient_6.jpg"

        def start():
            return harness.open_page(env, ARGS.program,
                                     ARGS.artifacts / "e2e-no-traces-chosen-webdriver.log")

        def close(driver):
            try:
                wid = harness.mapped_window_of(xvfb.display, harness.WM_CLASS)[0]
                pid = harness.window_pid(xvfb.display, wid)
                harness.close_window(xvfb.display, wid)
                harness.wait_until(lambda: harness.process_ended(pid), 15, "the program to end")
            finally:
                driver.stop()

        # A run into a folder of the user's choice, and a save beside it in another.
        driver = start()
        try:
            invoke = load_model(driver)
            settings = dict(RUN_SETTINGS)
            result = invoke("process_image", {"params": {"filePath": str(photo),
                                                         "settings": settings,
                                                         "outputDir": str(chosen)}})
            self.assertEqual(Path(result["outputPath"]).parent, chosen)
            png = (ARGS.fixtures / "images" / "orient_1.png").read_bytes()
            url = "data:image/png;base64," + base64.b64encode(png).decode()
            saved = invoke("save_data_url", {"dataUrl": url, "suggestedName": "saved.png"})
            self.assertEqual(saved, str(saves / "saved.png"))
        finally:
            close(driver)

        # What a program killed while writing there leaves behind, and what is the user's.
        stale = [chosen / ".orient_6_matting.png.part-Ab12Cd",
                 saves / ".saved.png.part-Xy34Zw"]
        for path in stale:
            path.write_bytes(b"half")
        kept = {chosen / "orient_6_matting.png.part-Ab12Cd": b"user",
                saves / ".notes.part-1": b"user"}
        for path, data in kept.items():
            path.write_bytes(data)

        driver = start()
        try:
            harness.wait_until(lambda: not any(p.exists() for p in stale), 30,
                               "the stale temporaries to go")
        finally:
            close(driver)
        for path, data in kept.items():
            self.assertEqual(path.read_bytes(), data, path)
        self.assertTrue((saves / "saved.png").is_file())
        self.assertTrue((chosen / "orient_6_matting.png").is_file())


if __name__ == "__main__":
    harness.main(globals(), "program", "fixtures", "artifacts")
