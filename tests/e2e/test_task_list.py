"""End-to-end tests of the task list in the real window: start-up with and without a model,
adding images by the button and by dragging them from another program, selecting and
removing them, and the settings kept across a restart of the program.

  python3 test_task_list.py --program build/bin/quorv-desktop --fixtures tests/fixtures \
      --artifacts build/test-artifacts
"""
import json
import shutil
import unittest

import harness

ARGS = None
IDENTIFIER = "com.quorv.studio"
ELEMENT = harness.WebDriver.ELEMENT


def model_dialog_flag(driver):
    return driver.execute(
        "return document.querySelector('[data-model-dialog]').dataset.modelDialog;")


class TaskListTest(harness.UiTestCase):
    """No model: the layout with the model dialog asked for; images added and removed. Each
    test starts from an empty list, and every open dialog is answered alike, so each test holds
    alone and in any order."""

    WEBDRIVER_LOG = "e2e-task-list-webdriver.log"

    @classmethod
    def program_env(cls, root):
        images = root / "图片"
        images.mkdir()
        for name in ("orient_1.png", "orient_6.jpg", "orient_3.webp"):
            shutil.copy(ARGS.fixtures / "images" / name, images / name)
        cls.png, cls.jpg, cls.webp = (images / n for n in ("orient_1.png", "orient_6.jpg",
                                                          "orient_3.webp"))
        cls.text = images / "说明.txt"
        cls.text.write_text("not an image")
        answers = root / "dialog-answers.json"
        chosen = [str(cls.png), str(cls.text), str(cls.jpg), str(cls.webp)]
        answers.write_text(json.dumps({"pick_files": [chosen] * 8}))
        return {"QUORV_TEST_DIALOG_ANSWERS": str(answers)}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.flag_at_start = model_dialog_flag(cls.driver)
        # The model dialog asks for a download; the user closes it to look around first.
        if harness.dialog_shown(cls.driver):
            cls.driver.keys("\ue00c")  # Escape
        harness.wait_until(lambda: not harness.dialog_shown(cls.driver), 10,
                           "the model dialog to close")

    def setUp(self):
        # Each test starts from an empty list.
        if self.driver.find_all(harness.by_text("清除全部")):
            self.click_text("清除全部")
        self.wait_text("暂无图片")

    def row_names(self):
        return [self.driver.execute("return arguments[0].textContent;", {ELEMENT: e})
                for e in self.driver.find_all(harness.ROWS + "//p[1]")]

    def wait_rows(self, count):
        return harness.wait_until(lambda: len(self.driver.find_all(harness.ROWS)) == count, 15,
                                  f"{count} rows")

    def selected_name(self):
        found = self.driver.find_all(harness.ROWS + "[@aria-current='true']//p[1]")
        return (self.driver.execute("return arguments[0].textContent;", {ELEMENT: found[0]})
                if found else None)

    def thumbnails(self):
        return self.driver.execute(
            "return Array.from(document.querySelectorAll('ul[aria-label=\"图片列表\"] li img'),"
            " (img) => [img.alt, img.src.slice(0, 22), img.naturalWidth, img.naturalHeight]);")

    def test_layout_without_a_model(self):
        # The splash gave way to the layout, and the model dialog was asked for.
        self.assertEqual(self.flag_at_start, "open")
        for text in ("Quorv Desktop", "酷沃桌面版", "本地 AI 抠图", "添加图片", "拖拽或点击添加",
                     "共 0 张"):
            self.wait_text(text)
        boxes = self.driver.execute("""
            const box = (el) => { const r = el.getBoundingClientRect();
                                  return [Math.round(r.width), Math.round(r.height)]; };
            return {bar: box(document.querySelector('[data-testid=title-bar]')),
                    list: box(document.querySelector('aside')),
                    root: box(document.querySelector('[data-model-dialog]'))};""")
        self.assertEqual(boxes["root"], [1400, 900])
        self.assertEqual(boxes["bar"], [1400, 32])
        self.assertEqual(boxes["list"], [192, 900 - 32])
        self.screenshot("e2e-layout-empty")

    def test_add_images_by_the_button(self):
        asked = len(self.home.dialog_requests())
        # The text file among the chosen ones is left out.
        self.click_text("添加图片")
        self.wait_rows(3)
        # The dialog asked for several files of the listed picture types, with the toolkit's
        # own title and start folder.
        self.assertEqual(self.home.dialog_requests()[asked:], [{
            "dialog": "open", "title": None, "suggested_name": None, "folder": None,
            "filters": [{"name": "图片",
                         "extensions": ["png", "jpg", "jpeg", "webp", "bmp", "gif"]}],
            "multiple": True, "confirm_overwrite": False}])
        self.assertEqual(self.row_names(), ["orient_1.png", "orient_6.jpg", "orient_3.webp"])
        self.wait_text("共 3 张图片")
        # The generated thumbnails (PNG data URLs, 120 pixels on the longer side) replace the
        # quick ones.
        thumbs = harness.wait_until(
            lambda: (lambda t: t if all(s.startswith("data:image/png;base64,") and w for _, s, w, _ in t)
                     else None)(self.thumbnails()), 15, "the generated thumbnails")
        self.assertEqual(thumbs, [["orient_1.png", "data:image/png;base64,", 120, 80],
                                  ["orient_6.jpg", "data:image/png;base64,", 120, 80],
                                  ["orient_3.webp", "data:image/png;base64,", 120, 80]])
        self.assertEqual(self.selected_name(), "orient_1.png")
        self.assertEqual(len(self.driver.find_all(harness.by_text("待处理"))), 3)

    def test_removing_the_selected_row_selects_the_last(self):
        self.click_text("添加图片")
        self.wait_rows(3)
        self.click_text("orient_6.jpg")
        self.assertEqual(self.selected_name(), "orient_6.jpg")
        # The cross shows while the pointer is over the row: move there, then click it.
        row = self.driver.find(harness.ROWS + "[.//p[1][normalize-space(text())='orient_6.jpg']]")
        cross = self.driver.find(harness.ROWS + "[.//p[1][normalize-space(text())='orient_6.jpg']]"
                                 + "//button[@aria-label='移除']")
        self.driver.actions({"type": "pointer", "id": "mouse",
                             "parameters": {"pointerType": "mouse"}, "actions": [
                                 {"type": "pointerMove", "origin": {ELEMENT: row}, "x": 0, "y": 0},
                                 {"type": "pause", "duration": 200},
                                 {"type": "pointerMove", "origin": {ELEMENT: cross}, "x": 0, "y": 0},
                                 {"type": "pointerDown", "button": 0},
                                 {"type": "pointerUp", "button": 0}]})
        self.wait_rows(2)
        self.assertEqual(self.row_names(), ["orient_1.png", "orient_3.webp"])
        self.assertEqual(self.selected_name(), "orient_3.webp")

    def test_files_dragged_from_another_program_are_added(self):
        _, _, _, wx, wy = harness.mapped_window_of(self.xvfb.display, harness.WM_CLASS)
        env = self.home.env(self.xvfb.display)
        # A drag is a conversation between two programs driven by timed pointer events; on a
        # loaded machine one attempt may be cancelled before the target answered.
        for _ in range(3):
            harness.drag_files_onto(self.xvfb.display, env, [self.webp, self.text, self.png],
                                    (wx + 700, wy + 450))
            try:
                self.wait_rows(2)
                break
            except TimeoutError:
                continue
        self.assertEqual(self.row_names(), ["orient_3.webp", "orient_1.png"])
        harness.wait_until(lambda: all(s.startswith("data:image/png")
                                       for _, s, _, _ in self.thumbnails()), 15, "thumbnails")


class ModelPresentTest(harness.UiTestCase):
    """A fixture model in the model folder: loaded behind the splash, no dialog asked for."""

    WEBDRIVER_LOG = "e2e-task-list-model-webdriver.log"

    @classmethod
    def program_env(cls, root):
        models = root / "home" / ".local" / "share" / IDENTIFIER / "models"
        models.mkdir(parents=True)
        shutil.copy(ARGS.fixtures / "models" / "valid.onnx", models / "model.onnx")
        answers = root / "dialog-answers.json"
        images = ARGS.fixtures / "images"
        cls.gif = root / "anim.gif"
        cls.gif.write_bytes(b"GIF89a not decoded by the backend")
        answers.write_text(json.dumps({"pick_files": [
            [str(images / "orient_1.png"), str(images / "orient_6.jpg"), str(cls.gif)],
            [str(images / "orient_3.webp")]]}))
        return {"QUORV_TEST_DIALOG_ANSWERS": str(answers)}

    def test_model_loads_and_no_dialog_is_asked_for(self):
        self.assertEqual(model_dialog_flag(self.driver), "closed")
        # Observed through the bridge only: the interface has no view of it yet.
        self.assertIs(self.invoke("is_model_loaded"), True)

    def test_list_after_a_batch(self):
        self.click_text("添加图片")
        harness.wait_until(lambda: len(self.driver.find_all(harness.ROWS)) == 3, 15, "three rows")
        self.wait_text("已完成 0/3")
        # A GIF is listed with its quick thumbnail; its generated one fails and is not shown.
        harness.wait_until(lambda: self.driver.execute(
            "return Array.from(document.querySelectorAll('ul[aria-label=\"图片列表\"] li img'),"
            " (img) => img.src.startsWith('data:')).filter(Boolean).length === 2;"), 15,
            "two generated thumbnails")
        self.click_text("批量处理 (3)")
        self.wait_text("已完成 3/3", timeout=60)
        # Two results and one failure (the backend does not decode GIF), then one more image.
        self.click_text("添加图片")
        harness.wait_until(lambda: len(self.driver.find_all(harness.ROWS)) == 4, 15, "four rows")
        statuses = self.driver.execute(
            "return Array.from(document.querySelectorAll('ul[aria-label=\"图片列表\"] li'),"
            " (li) => li.querySelectorAll('p')[1].textContent);")
        self.assertEqual(statuses, ["已完成", "已完成", "失败", "待处理"])
        self.wait_text("已完成 3/4")
        self.assertEqual(len(self.driver.find_all("//*[@data-testid='done-dot']")), 2)
        self.assertEqual(len(self.driver.find_all("//*[@data-testid='error-dot']")), 1)
        failed = self.driver.execute(
            "return Array.from(document.querySelectorAll('ul[aria-label=\"失败的图片\"] li'),"
            " (li) => li.querySelectorAll('span')[0].textContent);")
        self.assertEqual(failed, ["anim.gif"])
        self.click_text("orient_1.png")
        self.wait_text("打开")
        self.screenshot("e2e-task-list")


def png_header(width, height):
    """A PNG signature, an IHDR chunk declaring width x height 8-bit RGBA and the start of
    an IDAT chunk."""
    import struct
    import zlib
    body = b"IHDR" + struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + body
            + struct.pack(">I", zlib.crc32(body)) + struct.pack(">I", 1 << 20) + b"IDAT")


class UndecodableFileTest(harness.UiTestCase):
    """Files no decoder accepts, among them 2 GB of zeros named .png: rows that fail cleanly
    while the window keeps answering."""

    WEBDRIVER_LOG = "e2e-task-list-undecodable-webdriver.log"

    @classmethod
    def program_env(cls, root):
        models = root / "home" / ".local" / "share" / IDENTIFIER / "models"
        models.mkdir(parents=True)
        shutil.copy(ARGS.fixtures / "models" / "valid.onnx", models / "model.onnx")
        # Sparse: no disk is used, yet every read of the file sees 2 GB.
        cls.zeros = root / "zeros.png"
        with open(cls.zeros, "wb") as f:
            f.truncate(2 << 30)
        # A picture of 20000 x 20000 declared in a header followed by 600 MB of nothing.
        cls.huge = root / "huge.png"
        with open(cls.huge, "wb") as f:
            f.write(png_header(20000, 20000))
            f.truncate(600 << 20)
        cls.photo = (ARGS.fixtures / "images" / "orient_1.png").resolve()
        answers = root / "dialog-answers.json"
        answers.write_text(json.dumps({"pick_files": [
            [str(cls.zeros), str(cls.huge), str(cls.photo)]]}))
        return {"QUORV_TEST_DIALOG_ANSWERS": str(answers)}

    def row(self, name):
        return harness.ROWS + f"[.//p[1][normalize-space(text())='{name}']]"

    def thumbnail_sources(self):
        return self.driver.execute(
            "return Array.from(document.querySelectorAll('ul[aria-label=\"图片列表\"] li'),"
            " (li) => { const img = li.querySelector('img');"
            " return img ? img.src.slice(0, 22) : null; });")

    def test_rows_fail_cleanly_and_the_window_keeps_answering(self):
        self.click_text("添加图片")
        harness.wait_until(lambda: len(self.driver.find_all(harness.ROWS)) == 3, 15, "three rows")
        # Thumbnails are made in list order: once the photo's is in, both others have failed.
        # Their quick thumbnails were declined, so the two rows show the icon.
        harness.wait_until(lambda: self.thumbnail_sources() == [
            None, None, "data:image/png;base64,"], 30, "the photo's generated thumbnail")
        self.assertEqual(self.row_names(), ["zeros.png", "huge.png", "orient_1.png"])
        self.assertIs(self.invoke("is_model_loaded"), True)
        self.assert_rejected("generate_thumbnail", "Failed to decode image: Not a PNG file",
                             {"params": {"path": str(self.zeros), "max_size": 120}})
        self.assert_rejected(
            "read_file_as_data_url", "读取文件失败: Failed to decode image: Not a PNG file",
            {"path": str(self.zeros)})
        self.assert_rejected(
            "read_file_as_data_url",
            "读取文件失败: Failed to decode image: the image is too large: 20000 x 20000 pixels "
            "would need more than the decoding limit of 536870912 bytes", {"path": str(self.huge)})

        # The quick thumbnail's request is answered for the small photo only.
        statuses = self.driver.run_async(
            "const url = (p) => window.__QUORV_SHELL__.convertFileSrc(p) + '?max-pixels=4194304';"
            "return await Promise.all(args[0].map((p) => fetch(url(p)).then((r) => r.status)));",
            [str(self.photo), str(self.zeros), str(self.huge)])
        self.assertEqual(statuses, [200, 413, 413])

        # Selecting the file loads nothing of it into the page; the window answers the
        # next click as usual.
        self.driver.click(self.row("zeros.png"))
        harness.wait_until(lambda: self.selected_name() == "zeros.png", 10, "zeros.png selected")
        self.driver.click(self.row("huge.png"))
        harness.wait_until(lambda: self.selected_name() == "huge.png", 10, "huge.png selected")
        self.click_text("开始抠图")
        self.driver.click(self.row("zeros.png"))
        self.click_text("开始抠图")
        harness.wait_until(lambda: len(self.driver.find_all(
            "//*[@data-testid='error-dot']")) == 2, 30, "two failed runs")
        errors = self.driver.execute(
            "return Array.from(document.querySelectorAll('ul[aria-label=\"失败的图片\"] li'),"
            " (li) => Array.from(li.querySelectorAll('span'), (s) => s.textContent));")
        by_name = {e[0]: e[-1] for e in errors}
        self.assertEqual(by_name["zeros.png"], "Failed to decode image: Not a PNG file")
        self.assertIn("20000 x 20000 pixels would need more than the decoding limit",
                      by_name["huge.png"])
        self.assertTrue(by_name["huge.png"].startswith("Failed to decode image: "))
        # The photo still runs.
        self.driver.click(self.row("orient_1.png"))
        self.click_text("开始抠图")
        harness.wait_until(lambda: len(self.driver.find_all(
            "//*[@data-testid='done-dot']")) == 1, 60, "the photo's result")
        self.driver.click(self.row("zeros.png"))
        self.screenshot("e2e-task-list-undecodable")

    row_names = TaskListTest.row_names
    selected_name = TaskListTest.selected_name


class RestartTest(unittest.TestCase):
    """The settings record survives closing the window and starting the program again."""

    def test_settings_survive_a_restart(self):
        xvfb = harness.Xvfb()
        home = harness.ProgramHome()
        try:
            custom = {"mode": "background", "outputFormat": "webp", "quality": 80,
                      "bgType": "white", "bgColor": "#ffffff", "bgOpacity": 100,
                      "maintainAspectRatio": True, "targetWidth": 390, "targetHeight": 567}
            prefs = {"outputDir": "/srv/out", "autoExport": False, "autoOverwrite": True,
                     "defaultSettings": custom}
            first = self.start(xvfb, home, "e2e-restart-1-webdriver.log")
            try:
                # Written without a version: the store reads it at load and writes it back
                # whole, with version 0, at its first update (the start-up check).
                first.execute("localStorage.setItem(arguments[0], arguments[1]);", harness.STORE_KEY,
                              json.dumps({"state": {"currentSettings": custom,
                                                    "appSettings": prefs}}))
                first.navigate("quorv://localhost/")
                harness.wait_until(lambda: first.execute(
                    f"return {harness.UiTestCase.LAYOUT_READY};"), 30, "the layout")
                written = json.loads(first.execute(
                    "return localStorage.getItem(arguments[0]);", harness.STORE_KEY))
                self.assertEqual(written, {"state": {"appSettings": prefs,
                                                     "currentSettings": custom}, "version": 0})
                # Closed as a user closes it, right after the store's write.
                wid = harness.mapped_window_of(xvfb.display, harness.WM_CLASS)[0]
                pid = harness.window_pid(xvfb.display, wid)
                harness.close_window(xvfb.display, wid)
                harness.wait_until(lambda: harness.process_ended(pid), 15, "the program to end")
            finally:
                first.stop()
            first.program_output.check(final=True)

            storage = home.root / "home" / ".local" / "share" / IDENTIFIER / "localstorage"
            self.assertTrue(any(storage.iterdir()), "no local storage in the data folder")

            second = self.start(xvfb, home, "e2e-restart-2-webdriver.log")
            try:
                kept = json.loads(second.execute(
                    "return localStorage.getItem(arguments[0]);", harness.STORE_KEY))
                self.assertEqual(kept, {"state": {"appSettings": prefs,
                                                  "currentSettings": custom}, "version": 0})
            finally:
                second.stop()
            second.program_output.check(final=True)
        finally:
            xvfb.stop()
            home.remove()

    def start(self, xvfb, home, log):
        driver = harness.open_page(home.env(xvfb.display), ARGS.program, ARGS.artifacts / log,
                                   harness.PAGE_READY + " && " + harness.UiTestCase.LAYOUT_READY)
        return driver


if __name__ == "__main__":
    harness.main(globals(), "program", "fixtures", "artifacts")
