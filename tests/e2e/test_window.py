"""End-to-end tests of the real program: its window under Xvfb, driven through
WebKitWebDriver. Run by CTest as:

  python3 test_window.py --program build/bin/quorv-desktop --dist ui/dist \
      --artifacts build/test-artifacts
"""
import base64
import json
import os
import shutil
import subprocess
import unittest

import harness
from harness import PageRejection

ARGS = None
PAGE_TITLE = "Quorv Desktop - 酷沃桌面版"
APP_URL = "quorv://localhost/"


class WindowTest(harness.ProgramTestCase):
    """One program instance for the whole class; each test leaves the page at the start URL."""

    PAGE_READY = harness.PAGE_READY + " && " + harness.UiTestCase.LAYOUT_READY

    @classmethod
    def program_env(cls, root):
        cls.picture = root / "图片 #1.png"
        shutil.copy(ARGS.dist / "logo.png", cls.picture)
        cls.saved = root / "saved" / "导出 1.png"
        cls.saved.parent.mkdir()
        cls.answers = root / "dialog-answers.json"
        cls.answers.write_text(json.dumps({
            "pick_files": [[str(cls.picture)]],
            "pick_folder": [str(root)],
            "save_file": [str(cls.saved)],
        }))
        # Without a session bus the file manager is reached through xdg-open; this one only
        # writes down its arguments.
        fake_bin = root / "bin"
        fake_bin.mkdir()
        cls.launched = root / "xdg-open.args"
        opener = fake_bin / "xdg-open"
        opener.write_text(f'#!/bin/sh\nprintf "%s\\n" "$@" > "{cls.launched}"\n')
        opener.chmod(0o755)
        return {
            "QUORV_TEST_DIALOG_ANSWERS": str(cls.answers),
            "PATH": f"{fake_bin}:{os.environ.get('PATH', '/usr/bin:/bin')}",
        }

    # --- the window --------------------------------------------------------------------------

    def test_window_opens_centred_at_1400x900_with_empty_title(self):
        found = harness.wait_until(
            lambda: harness.mapped_window_of(self.xvfb.display, harness.WM_CLASS), 10, "the window")
        wid, width, height, x, y = found
        self.assertEqual((width, height), (1400, 900))
        self.assertEqual((x, y), ((self.xvfb.width - 1400) // 2, (self.xvfb.height - 900) // 2))
        props = harness.x_tool(self.xvfb.display, "xprop", "-id", wid, "WM_NAME",
                               "_NET_WM_NAME", "WM_NORMAL_HINTS")
        self.assertEqual(harness.window_title(self.xvfb.display, wid), "")
        self.assertIn("_NET_WM_NAME(UTF8_STRING) = \n", props)
        self.assertIn("minimum size: 1000 by 700", props)

    def test_page_is_the_embedded_interface(self):
        page = self.driver.execute(
            "return {title: document.title, lang: document.documentElement.lang,"
            " url: location.href, icon: document.querySelector('link[rel=icon]').href,"
            " dialog: document.querySelector('[data-model-dialog]').dataset.modelDialog};")
        self.assertEqual(page["title"], PAGE_TITLE)
        self.assertEqual(page["lang"], "zh-CN")
        self.assertTrue(page["url"].startswith(APP_URL), page["url"])
        self.assertEqual(page["icon"], APP_URL + "logo.png")
        # The interface checked the model through the bridge and, finding none, asked for the
        # model dialog.
        self.assertEqual(page["dialog"], "open")

    def test_screenshot_of_the_window(self):
        shot = ARGS.artifacts / "e2e-window.png"
        shot.unlink(missing_ok=True)

        def painted():
            # On a loaded machine the first shot may come before the window has drawn itself.
            harness.x_tool(self.xvfb.display, "import", "-window", "root", str(shot))
            return shot.stat().st_size > 10_000

        harness.wait_until(painted, 20, "a painted window", interval=0.5)
        # The page's own pixels: the title bar text is drawn, so the shot is not one colour.
        colours = subprocess.run(["convert", str(shot), "-format", "%k", "info:"],
                                 capture_output=True, text=True).stdout.strip()
        if colours.isdigit():
            self.assertGreater(int(colours), 10)

    # --- serving -----------------------------------------------------------------------------

    def fetch(self, path, method="GET"):
        return self.driver.run_async(
            "const r = await fetch(args[0], {method: args[1]});"
            "const b = new Uint8Array(await r.arrayBuffer());"
            "return {status: r.status, type: r.headers.get('content-type'), size: b.length,"
            " head: Array.from(b.slice(0, 8)), text: new TextDecoder().decode(b.slice(0, 4096))};",
            path, method)

    def test_root_and_unknown_paths_serve_the_page(self):
        index = (ARGS.dist / "index.html").read_text()
        for path in ("/", "/index.html", "/no/such/page", "/settings"):
            with self.subTest(path=path):
                r = self.fetch(path)
                self.assertEqual(r["status"], 200)
                self.assertEqual(r["type"], "text/html")
                self.assertEqual(r["text"], index)

    def test_escaped_dot_serves_the_logo(self):
        r = self.fetch("/logo%2Epng")
        self.assertEqual(r["type"], "image/png")
        self.assertEqual(r["size"], (ARGS.dist / "logo.png").stat().st_size)
        self.assertEqual(r["head"], [0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A])

    def test_script_with_trailing_slash_serves_the_script(self):
        src = self.driver.execute(
            "return new URL(document.querySelector('script[type=module]').src).pathname;")
        self.assertTrue(src.startswith("/assets/"), src)
        r = self.fetch(src + "/")
        self.assertEqual(r["type"], "text/javascript")
        self.assertEqual(r["size"], (ARGS.dist / src.lstrip("/")).stat().st_size)

    def test_navigation_to_an_unknown_path_shows_the_page(self):
        try:
            self.driver.navigate(APP_URL + "no/such/screen")
            self.wait_for_page()
            self.assertEqual(self.driver.execute("return document.title;"), PAGE_TITLE)
        finally:
            self.driver.navigate(APP_URL)
            self.wait_for_page()

    def test_navigation_to_another_origin_is_refused(self):
        # A port the web view itself does not block (it does 9, for one), so that the shell's
        # decision is the one seen.
        url = f"http://127.0.0.1:{harness.free_port()}/elsewhere"
        output = self.driver.program_output
        since = output.size()
        self.driver.execute("window.__stayed = true; location.href = arguments[0];", url)
        # The shell has decided once it says so; the page it kept is the same document.
        output.wait_for_line(f"refused navigation to {url}", since)
        self.assertIs(self.driver.execute("return window.__stayed;"), True)
        self.assertTrue(self.driver.execute("return location.href;").startswith(APP_URL))
        self.assertEqual(self.invoke("is_model_loaded"), False)

    def test_local_file_url_loads_an_image(self):
        size = self.driver.run_async(
            "const img = new Image();"
            "img.src = window.__QUORV_SHELL__.convertFileSrc(args[0]);"
            "await img.decode();"
            "return [img.naturalWidth, img.naturalHeight];", str(self.picture))
        self.assertEqual(size, [512, 512])

    def test_local_file_url_refuses_what_is_not_a_readable_file(self):
        base = "window.__QUORV_SHELL__.convertFileSrc(args[0])"
        status = self.driver.run_async(
            f"const r = await fetch({base}); return r.status;", str(self.home.root / "missing.png"))
        self.assertEqual(status, 404)
        status = self.driver.run_async(
            f"const r = await fetch({base}); return r.status;", str(self.home.root))
        self.assertEqual(status, 404)
        status = self.driver.run_async(
            f"const r = await fetch({base}, {{method: 'POST', body: 'x'}}); return r.status;",
            str(self.picture))
        self.assertEqual(status, 405)

    # --- the bridge --------------------------------------------------------------------------

    def test_command_reaches_the_dispatcher(self):
        self.assertIs(self.invoke("is_model_loaded"), False)
        self.assertIs(self.invoke("is_model_loaded", {"extra": 1}), False)

    def test_read_image_file_answers_numbers_and_refuses_large_files(self):
        small = self.home.root / "three.bin"
        small.write_bytes(b"\x00\x7f\xff")
        self.assertEqual(self.invoke("read_image_file", {"path": str(small)}), [0, 127, 255])
        # One byte over the limit, sparse: refused by its size, not read.
        big = self.home.root / "big.bin"
        with open(big, "wb") as f:
            f.truncate(64 * 1024 * 1024 + 1)
        self.assert_rejected(
            "read_image_file",
            "读取文件失败: File too large: 67108865 bytes, more than the 64 MiB read at once",
            {"path": str(big)})

    def test_unknown_command_is_not_found(self):
        for name in ("no_such_command", "IS_MODEL_LOADED", "is_model_loaded ", "init"):
            with self.subTest(name=name):
                self.assert_rejected(name, f"Command {name} not found")

    def test_shell_service_outside_the_capability_is_refused(self):
        for name in ("plugin:window|close", "plugin:window|set_title", "plugin:window|set_size"):
            with self.subTest(name=name):
                self.assert_rejected(name, f"Command {name} not allowed by ACL",
                                     {"value": "x", "title": "x"})
        # Nothing ran: the window is still there, untitled.
        wid = harness.mapped_window_of(self.xvfb.display, harness.WM_CLASS)[0]
        self.assertEqual(harness.window_title(self.xvfb.display, wid), "")

    def test_app_name_and_version(self):
        self.assertEqual(self.invoke("plugin:app|version"), "0.3.0")
        self.assertEqual(self.invoke("plugin:app|name"), "Quorv Desktop")

    def test_window_drag_is_allowed(self):
        self.assertIsNone(self.invoke("plugin:window|start_dragging"))

    def test_open_dialog_answers_from_the_script(self):
        asked = len(self.home.dialog_requests())
        # The queue holds one file answer, one folder answer; then the dialogs are "cancelled".
        chosen = self.invoke("plugin:dialog|open", {"options": {
            "multiple": True, "filters": [{"name": "图片", "extensions": ["png", "jpg"]}],
            "title": "选择图片", "defaultPath": str(self.home.root)}})
        self.assertEqual(chosen, [str(self.picture)])
        folder = self.invoke("plugin:dialog|open", {"options": {"directory": True}})
        self.assertEqual(folder, str(self.home.root))
        self.assertIsNone(self.invoke("plugin:dialog|open", {"options": {"multiple": True}}))
        # The blocking dialogs of the two file commands, cancelled as well.
        self.assertEqual(self.invoke("pick_files"), [])
        self.assertIsNone(self.invoke("select_output_dir"))

        # Each dialog was asked for what its caller set, and nothing more.
        def asked_for(dialog, filters=(), multiple=False, title=None, folder=None):
            return {"dialog": dialog, "title": title, "suggested_name": None, "folder": folder,
                    "filters": [{"name": n, "extensions": e} for n, e in filters],
                    "multiple": multiple, "confirm_overwrite": False}

        self.assertEqual(self.home.dialog_requests()[asked:], [
            asked_for("open", [("图片", ["png", "jpg"])], True, "选择图片", str(self.home.root)),
            asked_for("folder"),
            asked_for("open", multiple=True),
            asked_for("open", [("图片", ["png", "jpg", "jpeg", "webp", "bmp", "gif"])], True),
            asked_for("folder"),
        ])

    def test_save_dialog_answer_reaches_a_task_command(self):
        png = (ARGS.dist / "logo.png").read_bytes()
        url = "data:image/png;base64," + base64.b64encode(png).decode()
        saved = self.invoke("save_data_url", {"dataUrl": url, "suggestedName": "logo_matting.png"})
        self.assertEqual(saved, str(self.saved))
        self.assertEqual(self.saved.read_bytes(), png)

    def test_open_in_folder_falls_back_to_xdg_open_on_the_folder(self):
        self.assertIsNone(self.invoke("open_in_folder", {"path": str(self.picture)}))
        args = harness.wait_until(
            lambda: self.launched.exists() and self.launched.read_text(), 10, "xdg-open")
        self.assertEqual(args.splitlines(), [str(self.home.root)])

    def test_events_reach_listeners_until_unlisten(self):
        seen = self.driver.run_async("""
            const shell = window.__QUORV_SHELL__;
            const seen = [];
            const unlisten = await shell.listen('e2e-ping', (e) => seen.push(e.payload));
            await shell.invoke('plugin:event|emit', {event: 'e2e-ping', payload: {n: 1}});
            await shell.invoke('plugin:event|emit', {event: 'e2e-other', payload: {n: 2}});
            await new Promise((r) => setTimeout(r, 200));
            await unlisten();
            await shell.invoke('plugin:event|emit', {event: 'e2e-ping', payload: {n: 3}});
            await new Promise((r) => setTimeout(r, 200));
            return seen;""")
        self.assertEqual(seen, [{"n": 1}])

    def test_files_dropped_from_another_program_reach_the_page(self):
        second = self.home.root / "second.jpg"
        second.write_bytes(b"not really a jpeg")
        self.driver.run_async("""
            window.__drops = [];
            window.__pageDragEvents = 0;
            for (const type of ['dragenter', 'dragover', 'drop']) {
              document.addEventListener(type, () => window.__pageDragEvents++, true);
            }
            await window.__QUORV_SHELL__.listen('file-drop', (e) => window.__drops.push(e.payload));""")
        _, _, _, wx, wy = harness.mapped_window_of(self.xvfb.display, harness.WM_CLASS)
        drops = None
        # A drag is a conversation between two programs driven by timed pointer events; on a
        # loaded machine one attempt may be cancelled before the target answered.
        for _ in range(3):
            drops = self.drag_files([self.picture, second], (wx + 700, wy + 450))
            if drops:
                break
        self.assertTrue(drops, "no file-drop event after three drags")
        self.assertEqual(len(drops), 1)
        self.assertEqual(drops[0]["paths"], [str(self.picture), str(second)])
        self.assertEqual(drops[0]["position"], {"x": 700, "y": 450})
        # The shell took the drop: the page saw none of it as its own drag events.
        self.assertEqual(self.driver.execute("return window.__pageDragEvents;"), 0)
        # The interface's own listener got the same event: both files are rows of the task
        # list (the second is no real JPEG; it is listed all the same and fails later).
        names = ("return Array.from(document.querySelectorAll('ul[aria-label=\"图片列表\"] li'),"
                 " (li) => li.querySelector('p').textContent);")
        harness.wait_until(lambda: len(self.driver.execute(names)) == 2, 10, "two rows")
        self.assertEqual(self.driver.execute(names), [self.picture.name, second.name])

    def test_files_whose_names_are_not_utf8_are_refused_at_the_drop(self):
        # "\xff_x.png" cannot travel as text; a lossy conversion would name the look-alike
        # "\ufffd_x.png" beside it, and that file would be listed and processed instead.
        bad = self.home.root / os.fsdecode(b"\xff_x.png")
        look_alike = self.home.root / "\ufffd_x.png"
        shutil.copy(self.picture, bad)
        shutil.copy(self.picture, look_alike)
        self.driver.run_async("""
            window.__drops = [];
            window.__warnings = [];
            const warn = console.warn;
            console.warn = (...parts) => { window.__warnings.push(parts.map(String)); warn(...parts); };
            const unlisten = await window.__QUORV_SHELL__.listen(
                'file-drop', (e) => window.__drops.push(e.payload));
            window.__endDropWatch = () => { unlisten(); console.warn = warn; };""")
        self.addCleanup(self.driver.execute, "window.__endDropWatch(); return true;")
        names = ("return Array.from(document.querySelectorAll('ul[aria-label=\"图片列表\"] li'),"
                 " (li) => li.querySelector('p').textContent);")
        rows_before = self.driver.execute(names)
        _, _, _, wx, wy = harness.mapped_window_of(self.xvfb.display, harness.WM_CLASS)
        drops = None
        for _ in range(3):
            drops = self.drag_files([bad, self.picture], (wx + 700, wy + 450))
            if drops:
                break
        self.assertTrue(drops, "no file-drop event after three drags")
        escaped = '"' + str(self.home.root) + '/\\xff_x.png"'
        self.assertEqual(drops[0]["paths"], [str(self.picture)])
        self.assertEqual(drops[0]["refused"], [escaped])
        # Only the good file is listed; the look-alike is not.
        harness.wait_until(lambda: len(self.driver.execute(names)) == len(rows_before) + 1, 10,
                           "the good file's row")
        self.assertEqual(self.driver.execute(names), rows_before + [self.picture.name])
        warnings = self.driver.execute("return window.__warnings;")
        self.assertIn(["拖入文件被拒绝:", escaped, "文件名不是有效的 UTF-8"], warnings)
        ARGS.artifacts.mkdir(parents=True, exist_ok=True)
        # WebDriver's own screenshot never answers while the web view draws without GL
        # compositing, a fault of the web engine; the X server's picture serves.
        harness.screen_shot(self.xvfb.display, ARGS.artifacts / "e2e-drop-refused.png")

    def drag_files(self, paths, target):
        """Drags `paths` from a stand-in file manager onto `target`; the page's recorded drops."""
        harness.drag_files_onto(self.xvfb.display, self.home.env(self.xvfb.display), paths, target)
        try:
            return harness.wait_until(
                lambda: self.driver.execute("return window.__drops;"), 5, "file-drop")
        except TimeoutError:
            return None

    def test_invalid_event_name_is_refused(self):
        with self.assertRaises(PageRejection):
            self.invoke("plugin:event|listen", {"event": "bad name!", "handler": 99})


class BridgeArgumentsTest(harness.ProgramTestCase):
    """Every call of the page settles, also when its arguments cannot travel as JSON. Needs
    only the bridge, not the interface's own page."""

    WEBDRIVER_LOG = "e2e-webdriver-bridge.log"

    def settle_within(self, call_expression, seconds=5):
        """The rejection text of a call made by `call_expression`, which must settle in time."""
        with self.assertRaises(PageRejection) as caught:
            self.driver.run_async(
                "const call = " + call_expression + ";"
                "const late = new Promise((_, reject) => setTimeout("
                f"() => reject('no answer within {seconds} s'), {seconds * 1000}));"
                "return await Promise.race([call, late]);")
        return str(caught.exception)

    def test_arguments_json_cannot_carry_reject_the_call(self):
        shell = "window.__QUORV_SHELL__"
        cases = [
            ("{sourceUrl: 1n}", "args.sourceUrl is a BigInt"),
            ("{path: '/a/b\\ud800.png'}", "args.path holds a lone surrogate"),
            ("(() => { const a = {}; a.self = a; return a; })()", "args.self contains itself"),
            ("{path: () => 1}", "args.path is a function"),
            ("{params: {path: Symbol('p')}}", "args.params.path is a Symbol"),
            ("{list: ['ok', '\\udc00']}", "args.list[1] holds a lone surrogate"),
        ]
        for args, problem in cases:
            with self.subTest(args=args):
                self.assertEqual(
                    self.settle_within(f"{shell}.invoke('download_model', {args})"),
                    "Cannot send the arguments of download_model: " + problem)

    def test_message_the_shell_cannot_read_still_gets_its_answer(self):
        # The page does not look at the command's name; the shell cannot read a lone surrogate.
        text = self.settle_within("window.__QUORV_SHELL__.invoke('x\\ud800', {})")
        self.assertTrue(text.startswith("Cannot read the message of this call: "), text)
        self.assertIn("surrogate", text)


class LifecycleTest(unittest.TestCase):
    """The program started as a user starts it: no automation, closed by the window manager."""

    @classmethod
    def setUpClass(cls):
        cls.xvfb = harness.Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.stop()

    def setUp(self):
        self.home = harness.ProgramHome()
        self.addCleanup(self.home.remove)

    def run_and_close(self, extra_env=None):
        """Starts the program in an empty working directory, closes its window once it is
        shown, and returns (exit code, stdout, stderr)."""
        proc = subprocess.Popen([str(ARGS.program)], cwd=self.home.root,
                                env=self.home.env(self.xvfb.display, extra_env),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            def shown():
                if proc.poll() is not None:
                    _, err = proc.communicate()
                    raise AssertionError(f"the program ended with {proc.returncode} before its "
                                         f"window was shown: {err.decode(errors='replace')}")
                return harness.mapped_window_of(self.xvfb.display, harness.WM_CLASS, proc.pid)
            found = harness.wait_until(shown, 60, "the window")
            harness.close_window(self.xvfb.display, found[0])
            out, err = proc.communicate(timeout=15)
            err = err.decode(errors="replace")
            self.assertEqual(harness.ProgramOutput.complaints(err), [])
            return proc.returncode, out, err
        finally:
            harness.stop_process(proc)

    def test_closing_the_window_ends_the_process_with_code_0(self):
        code, out, err = self.run_and_close()
        self.assertEqual(code, 0)
        # Standard output is kept for trace lines; with no .env anywhere and the default
        # filter, start-up writes nothing at all.
        self.assertEqual(out, b"")
        self.assertEqual(err, "")

    def test_debug_filter_shows_why_no_env_file_was_loaded(self):
        code, _, err = self.run_and_close({"QUORV_LOG": "debug", "QUORV_LOG_STYLE": "never"})
        self.assertEqual(code, 0)
        lines = [l for l in err.splitlines() if ".env not loaded: " in l]
        self.assertEqual(len(lines), 1, err)
        self.assertIn("debug quorv_desktop] .env not loaded: ", lines[0])
        self.assertTrue(lines[0].endswith(" / path not found"), lines[0])

    def test_logger_settings_in_an_env_file_change_nothing(self):
        # The file sets the filter, then fails to parse, so a debug record would follow if
        # the filter had taken effect.
        (self.home.root / ".env").write_text("QUORV_LOG=debug\nnot an assignment\n")
        code, _, err = self.run_and_close()
        self.assertEqual(code, 0)
        self.assertNotIn(".env not loaded", err)


class TaskAtCloseTest(unittest.TestCase):
    """Closing the window ends the program at once, also while a task command still runs."""

    def test_close_during_a_download(self):
        xvfb = harness.Xvfb()
        home = harness.ProgramHome()
        server = harness.StalledServer()
        env = home.env(xvfb.display,
                       {"MODEL_URL": f"http://127.0.0.1:{server.port}/model.onnx"})
        driver = harness.WebDriver(env, ARGS.artifacts / "e2e-task-webdriver.log")
        try:
            driver.start_session(ARGS.program, ["--automation"])
            harness.wait_until(lambda: driver.execute("return !!window.__QUORV_SHELL__;"), 30,
                               "the page")
            driver.execute("window.__QUORV_SHELL__.invoke('download_model', {})"
                           ".catch(() => {}); return true;")
            harness.wait_until(lambda: server.connections > 0, 15, "the download to connect")
            wid = harness.mapped_window_of(xvfb.display, harness.WM_CLASS)[0]
            pid = harness.window_pid(xvfb.display, wid)
            self.assertIsNotNone(pid)
            harness.close_window(xvfb.display, wid)
            harness.wait_until(lambda: harness.process_ended(pid), 10, "the program to end")
        finally:
            driver.stop()
            server.stop()
            xvfb.stop()
            home.remove()
        driver.program_output.check(final=True)


if __name__ == "__main__":
    harness.main(globals(), "program", "dist", "artifacts")
