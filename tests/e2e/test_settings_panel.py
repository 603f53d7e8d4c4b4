"""The settings panel in the real window with a fixture model: images dropped from a file
manager, one run and a batch started from the panel, a custom size typed and dragged, a JPEG
on a colour background, the direction dial's keys, and the output folder of the preferences.

  python3 test_settings_panel.py --program build/bin/quorv-desktop --fixtures tests/fixtures \
      --artifacts build/test-artifacts
"""
import json
import time
from pathlib import Path

from PIL import Image

import harness
from harness import by_title

ARGS = None
SHIFT, ARROW_RIGHT, ARROW_LEFT, ESCAPE = "\ue008", "\ue014", "\ue012", "\ue00c"


def photo(path, size=(64, 48)):
    """Red grows from left to right (the fixture model's matte), so the left edge is fully
    transparent and the right edge fully opaque; blue and green are fixed."""
    w, h = size
    im = Image.new("RGB", size)
    im.putdata([(x * 255 // (w - 1), 90, 200) for y in range(h) for x in range(w)])
    im.save(path)
    return path


class SettingsPanelTest(harness.UiTestCase):
    WEBDRIVER_LOG = "e2e-settings-panel-webdriver.log"

    @classmethod
    def program_env(cls, root):
        harness.install_model(root, ARGS.fixtures / "models" / "valid.onnx")
        # A result left unsaved by an earlier session: gone once the program has started.
        stale = root / "home" / ".cache" / "com.quorv.studio" / "results" / "old"
        stale.mkdir(parents=True)
        (stale / "old_matting.png").write_bytes(b"unsaved")
        # The folder the user picks in the preferences' folder dialog.
        (root / "chosen output").mkdir()
        answers = root / "dialog-answers.json"
        answers.write_text(json.dumps({"pick_folder": [str(root / "chosen output")]}))
        return {"QUORV_TEST_DIALOG_ANSWERS": str(answers)}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.pictures = cls.home.root / "pictures"
        cls.pictures.mkdir()
        cls.out_dir = Path(cls.home.dirs["HOME"]) / "Downloads" / "quorv_output"

    # --- helpers -------------------------------------------------------------------------------

    def drop_files(self, paths):
        """Drags `paths` from a stand-in file manager onto the window's preview area."""
        names = [p.name for p in paths]
        self.drop_on_window(paths, lambda: self.driver.execute(
            "return arguments[0].every(n => document.body.innerHTML.includes(n));",
            names) or self.batch_count() >= len(paths))

    def batch_count(self):
        label = self.driver.execute(
            "const b = [...document.querySelectorAll('button')].find("
            "  b => b.textContent.startsWith('批量处理 ('));"
            "return b ? b.textContent : '';")
        return int(label[len("批量处理 ("):-1]) if label else -1

    def watch_texts(self):
        """Records every text that the start and batch buttons show from now on."""
        self.driver.execute("""
            window.__seen = new Set();
            const note = () => document.querySelectorAll('aside button').forEach(
                b => window.__seen.add(b.textContent));
            note();
            window.__watch?.disconnect();
            window.__watch = new MutationObserver(note);
            window.__watch.observe(document.body, {subtree: true, childList: true,
                                                   characterData: true});""")

    def seen_texts(self):
        return set(self.driver.execute("return [...window.__seen];"))

    def start_button_enabled(self):
        return self.driver.execute(
            "const b = [...document.querySelectorAll('button')].find("
            "  b => b.textContent === '开始抠图'); return !!b && !b.disabled;")

    def run_selected(self):
        """Presses the start button and waits until the run has shown itself and ended."""
        harness.wait_until(self.start_button_enabled, 20, "the start button")
        self.watch_texts()
        self.click_text("开始抠图")
        harness.wait_until(lambda: "处理中..." in self.seen_texts(), 30, "the run to start")
        harness.wait_until(self.start_button_enabled, 60, "the run to end")
        self.wait_text("输出信息:", 10)

    def painted_screenshot(self, name):
        """A screenshot once the page has painted what its document holds: the screen lags
        the document by a frame or more."""
        self.driver.run_async(
            "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));")
        time.sleep(0.5)
        return self.screenshot(name)

    def output_line(self, prefix):
        return self.driver.execute(
            "return [...document.querySelectorAll('aside p')].map(p => p.textContent)"
            ".find(t => t.startsWith(arguments[0])) ?? null;", prefix)

    # --- tests, in name order ------------------------------------------------------------------

    def test_0_unsaved_results_of_an_earlier_session_are_gone(self):
        results = Path(self.home.dirs["XDG_CACHE_HOME"]) / "com.quorv.studio" / "results"
        self.assertTrue(results.is_dir())
        self.assertEqual(list(results.iterdir()), [])

    def test_1_one_run_then_a_batch_that_survives_a_gif(self):
        a = photo(self.pictures / "alpha.png")
        gif = self.pictures / "broken.gif"
        Image.new("RGB", (8, 8), (200, 10, 10)).save(gif)
        c = photo(self.pictures / "gamma.jpg")
        self.drop_files([a, gif, c])
        harness.wait_until(lambda: self.batch_count() == 3, 10, "three waiting images")

        self.run_selected()
        self.assertEqual(self.output_line("尺寸: "), "尺寸: 64 x 48")
        self.assertEqual(self.output_line("格式: "), "格式: PNG")
        written = self.out_dir / "alpha_matting.png"
        self.assertEqual(self.output_line("大小: "),
                         f"大小: {written.stat().st_size / 1024:.1f} KB"
                         if written.stat().st_size >= 1024 else f"大小: {written.stat().st_size} B")
        self.assertTrue((self.out_dir / "alpha_preview.png").is_file())
        self.assertEqual(self.batch_count(), 2)
        self.painted_screenshot("e2e-settings-after-run")

        self.watch_texts()
        self.click_text("批量处理 (2)")
        harness.wait_until(lambda: (self.out_dir / "gamma_matting.png").is_file(), 60,
                           "the batch's last result")
        harness.wait_until(lambda: self.batch_count() == 0, 30, "the batch to end")
        self.assertIn("批量处理中...", self.seen_texts())
        self.assertFalse(list(self.out_dir.glob("broken_*")), "the GIF wrote nothing")
        self.wait_text("失败")
        # The selection followed the batch to its last task, whose result the panel shows.
        self.assertEqual(self.output_line("尺寸: "), "尺寸: 64 x 48")
        with Image.open(self.out_dir / "gamma_matting.png") as im:
            self.assertEqual(im.size, (64, 48))
        self.painted_screenshot("e2e-settings-after-batch")

    def run_new_image(self, path):
        """Drops one image and runs it with the batch button, which selects it on the way (a
        drop keeps the earlier selection); waits for the panel to show its result."""
        self.drop_files([path])
        harness.wait_until(lambda: self.batch_count() == 1, 10, f"{path.name} to wait")
        self.click_text("批量处理 (1)")
        harness.wait_until(lambda: self.batch_count() == 0, 60, "the run to end")
        harness.wait_until(self.start_button_enabled, 30, "the batch to end")
        self.wait_text("输出信息:", 10)

    def test_2_custom_size_typed_and_dragged(self):
        self.choose("尺寸模板", "自定义")
        width = self.driver.find("//input[@id='target-width']")
        height = self.driver.find("//input[@id='target-height']")
        self.assertEqual(self.driver.attribute(width, "value"), "800")
        self.driver.cmd("POST", f"/element/{width}/clear", {})
        self.driver.type_into(width, "640")
        harness.wait_until(lambda: self.driver.attribute(height, "value") == "480", 5,
                           "the locked height")
        # Drag 37 px to the right across the height field: one unit per pixel.
        origin = {harness.WebDriver.ELEMENT: height}
        self.driver.actions({"type": "pointer", "id": "mouse",
                             "parameters": {"pointerType": "mouse"}, "actions": [
                                 {"type": "pointerMove", "origin": origin, "x": 0, "y": 0},
                                 {"type": "pointerDown", "button": 0},
                                 {"type": "pointerMove", "origin": "pointer", "x": 20, "y": 0,
                                  "duration": 100},
                                 {"type": "pointerMove", "origin": "pointer", "x": 17, "y": 0,
                                  "duration": 100},
                                 {"type": "pointerUp", "button": 0}]})
        self.assertEqual(self.driver.attribute(height, "value"), "517")
        self.assertEqual(self.driver.attribute(width, "value"), "689")
        self.painted_screenshot("e2e-settings-custom-size")

        self.run_new_image(photo(self.pictures / "sized.png", (120, 90)))
        self.assertEqual(self.output_line("尺寸: "), "尺寸: 689 x 517")
        with Image.open(self.out_dir / "sized_matting.png") as im:
            self.assertEqual(im.size, (689, 517))
        self.choose("尺寸模板", "原始尺寸")
        self.assertFalse(self.driver.find_all("//input[@id='target-width']"))

    def test_3_jpeg_on_a_colour_background(self):
        self.choose("输出格式", "JPG")
        self.choose("背景类型", "纯色")
        picker = self.driver.find(by_title("背景颜色"))
        # The native colour chooser cannot be driven; the picker gets the value it would yield.
        self.driver.execute("""
            const input = arguments[0];
            Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')
                .set.call(input, '#00ff00');
            input.dispatchEvent(new Event('input', {bubbles: true}));""",
                            {harness.WebDriver.ELEMENT: picker})
        self.wait_text("#00ff00")
        # Red 0 (transparent for the fixture model) along the border, 255 inside.
        framed = self.pictures / "framed.png"
        im = Image.new("RGB", (40, 30), (0, 40, 60))
        im.paste((255, 40, 60), (8, 8, 32, 22))
        im.save(framed)
        self.run_new_image(framed)
        self.assertEqual(self.output_line("格式: "), "格式: JPG")
        with Image.open(self.out_dir / "framed_matting.jpg") as out:
            self.assertEqual(out.format, "JPEG")
            rgb = out.convert("RGB")
            for corner in ((0, 0), (39, 0), (0, 29), (39, 29)):
                r, g, b = rgb.getpixel(corner)
                self.assertTrue(r < 24 and g > 230 and b < 24, f"{corner}: {(r, g, b)}")
        self.choose("输出格式", "PNG (支持透明)")
        self.choose("背景类型", "透明")

    def test_4_direction_dial_answers_the_arrow_keys(self):
        self.choose("背景类型", "渐变")
        dial = self.driver.find("//*[@role='slider'][@aria-label='渐变角度']")
        # Press near the top of the ring, a little right of straight up: it snaps to 0.
        origin = {harness.WebDriver.ELEMENT: dial}
        self.driver.actions({"type": "pointer", "id": "mouse",
                             "parameters": {"pointerType": "mouse"}, "actions": [
                                 {"type": "pointerMove", "origin": origin, "x": 2, "y": -36},
                                 {"type": "pointerDown", "button": 0},
                                 {"type": "pointerUp", "button": 0}]})
        value = lambda: self.driver.attribute(dial, "aria-valuenow")  # noqa: E731
        harness.wait_until(lambda: value() == "0", 5, "the dial at 0")
        self.driver.keys(ARROW_RIGHT)
        self.assertEqual(value(), "0")
        self.shift_key(ARROW_RIGHT)
        self.assertEqual(value(), "5")
        self.shift_key(ARROW_LEFT)
        self.shift_key(ARROW_LEFT)
        self.assertEqual(value(), "355")
        self.wait_text("起始色")
        self.assertTrue(self.driver.find_all("//*[local-name()='text'][normalize-space(.)='355°']"))
        self.painted_screenshot("e2e-settings-gradient")
        self.choose("背景类型", "透明")

    def shift_key(self, key):
        self.driver.actions({"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": SHIFT}, {"type": "keyDown", "value": key},
            {"type": "keyUp", "value": key}, {"type": "keyUp", "value": SHIFT}]})

    def set_preferences(self, folder=None, **switches):
        """Opens the preferences with the gear button, chooses the output folder (the scripted
        folder dialog answers) and turns the named switches to the wanted state, then closes."""
        self.click_title("偏好设置")
        self.driver.find(harness.by_text("默认输出目录"))
        self.wait_dialog_still()
        if folder is not None:
            self.click_title("选择目录")
            harness.wait_until(lambda: self.driver.execute(
                "return [...document.querySelectorAll('input[readonly]')]"
                ".some(i => i.value === arguments[0]);", str(folder)), 10, "the chosen folder")
        for label, want in switches.items():
            switch = (f"{harness.by_text(label)}/ancestor::div[.//button[@role='switch']][1]"
                      "//button[@role='switch']")
            if (self.driver.attribute(self.driver.find(switch), "aria-checked") == "true") != want:
                self.driver.click(switch)
            harness.wait_until(lambda: (self.driver.attribute(
                self.driver.find(switch), "aria-checked") == "true") == want, 5, label)
        self.driver.keys(ESCAPE)
        self.wait_no_text("默认输出目录")

    def test_5_preferences_steer_where_results_go(self):
        chosen = self.home.root / "chosen output"
        self.set_preferences(folder=chosen, 自动覆盖=False, 自动导出=True)
        picture = photo(self.pictures / "kept.png")
        self.run_new_image(picture)
        self.assertTrue((chosen / "kept_matting.png").is_file())
        self.assertTrue((chosen / "kept_preview.png").is_file())
        self.assertFalse((self.out_dir / "kept_matting.png").exists())
        # Run again: the existing pair stays, the new one takes the first free number.
        first = (chosen / "kept_matting.png").read_bytes()
        self.run_selected()
        self.assertTrue((chosen / "kept_matting (1).png").is_file())
        self.assertTrue((chosen / "kept_preview (1).png").is_file())
        self.assertEqual((chosen / "kept_matting.png").read_bytes(), first)

        # Without automatic export the result waits in the cache folder.
        self.set_preferences(自动导出=False)
        self.run_new_image(photo(self.pictures / "cached.png"))
        cache = Path(self.home.dirs["XDG_CACHE_HOME"]) / "com.quorv.studio" / "results"
        self.assertTrue((cache / "cached_matting.png").is_file())
        self.assertFalse((chosen / "cached_matting.png").exists())

    def test_6_a_typed_size_stays_one_a_run_accepts(self):
        """Through an extreme ratio the lock would derive a side that makes a target a run
        refuses (more than 2^28 pixels): the typed side is lowered until the pair fits."""
        self.choose("尺寸模板", "自定义")
        self.addCleanup(self.choose, "尺寸模板", "原始尺寸")
        width = self.driver.find("//input[@id='target-width']")
        height = self.driver.find("//input[@id='target-height']")

        def type_value(field, text):
            self.driver.cmd("POST", f"/element/{field}/clear", {})
            self.driver.type_into(field, text)

        self.click_title("解锁宽高比")
        type_value(width, "1")
        type_value(height, "10000")
        harness.wait_until(lambda: self.driver.attribute(height, "value") == "10000", 5,
                           "1 x 10000")
        self.click_title("锁定宽高比")  # locks to 1/10000
        type_value(width, "10000")
        size = self.driver.execute(
            "const s = window.__QUORV_E2E__.store.getState().currentSettings;"
            "return [s.targetWidth, s.targetHeight];")
        self.assertLessEqual(size[0] * size[1], 2 ** 28, size)
        # The largest width whose locked height still fits.
        self.assertEqual(size, [163, 1630000])
        self.assertEqual([self.driver.attribute(width, "value"),
                          self.driver.attribute(height, "value")], ["163", "1630000"])
        self.painted_screenshot("e2e-settings-size-within-limit")


if __name__ == "__main__":
    harness.main(globals(), "program", "fixtures", "artifacts")
