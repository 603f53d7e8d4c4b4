"""Stored settings that were damaged or written by another build, read back in the real window,
and a batch whose photos are removed while it runs.

  python3 test_stored_settings.py --program build/bin/quorv-desktop --fixtures tests/fixtures \
      --artifacts build/test-artifacts
"""
import json
import os
from pathlib import Path

from PIL import Image

import harness

ARGS = None
DEFAULTS = {"mode": "foreground", "outputFormat": "png", "quality": 95, "bgType": "transparent",
            "bgColor": "#ffffff", "bgOpacity": 100, "maintainAspectRatio": True}
PREFS = {"outputDir": "", "autoExport": True, "autoOverwrite": False, "defaultSettings": DEFAULTS}


def without(record, key):
    return {k: v for k, v in record.items() if k != key}


def photo(path, size=(64, 48)):
    w, h = size
    im = Image.new("RGB", size)
    im.putdata([(x * 255 // (w - 1), 90, 200) for y in range(h) for x in range(w)])
    im.save(path)
    return path


def noisy_photo(path, size):
    """A photo of noise: slow to decode, matte and write, so that a batch over a few of them
    runs long enough to be interrupted."""
    Image.frombytes("RGB", size, os.urandom(size[0] * size[1] * 3)).save(path, compress_level=1)
    return path


class StoredSettingsTest(harness.UiTestCase):
    """Each case writes the stored entry, reloads the page and uses the interface as a user
    would: it must draw, show valid values and run."""

    WEBDRIVER_LOG = "e2e-stored-settings-webdriver.log"

    @classmethod
    def program_env(cls, root):
        harness.install_model(root, ARGS.fixtures / "models" / "valid.onnx")
        pictures = root / "pictures"
        pictures.mkdir()
        cls.pictures = [photo(pictures / f"stored_{i}.png") for i in range(9)]
        answers = root / "dialog-answers.json"
        answers.write_text(json.dumps({"pick_files": [[str(p)] for p in cls.pictures]}))
        cls.out_dir = root / "home" / "Downloads" / "quorv_output"
        return {"QUORV_TEST_DIALOG_ANSWERS": str(answers)}

    def restart_page_with(self, state):
        self.driver.execute("localStorage.setItem(arguments[0], arguments[1]);", harness.STORE_KEY,
                            json.dumps({"state": state, "version": 0}))
        self.driver.navigate("quorv://localhost/")
        self.wait_for_page()
        self.wait_for_layout()
        # The layout is there and draws: the title bar, the panel and the list.
        for text in ("Quorv Desktop", "处理设置", "添加图片"):
            self.wait_text(text)

    def settings(self):
        return self.driver.execute(
            "return window.__QUORV_E2E__.store.getState().currentSettings;")

    def add_photo(self):
        before = len(self.driver.find_all("//ul[@aria-label='图片列表']/li"))
        self.click_text("添加图片")
        harness.wait_until(lambda: len(self.driver.find_all(
            "//ul[@aria-label='图片列表']/li")) == before + 1, 15, "the photo")
        # Selected, so that the preview draws it over the stored background.
        self.driver.click("(//ul[@aria-label='图片列表']/li)[last()]")

    def run_selected(self):
        self.click_text("开始抠图")
        harness.wait_until(lambda: self.driver.execute(
            "const s = window.__QUORV_E2E__.store.getState();"
            "const t = s.tasks.find((t) => t.id === s.selectedTaskId);"
            "return t && (t.status === 'completed' || t.status === 'error') ? t : null;"),
            60, "the run")
        return self.driver.execute(
            "const s = window.__QUORV_E2E__.store.getState();"
            "return s.tasks.find((t) => t.id === s.selectedTaskId);")

    def test_1_a_broken_gradient_or_colour_draws_and_runs(self):
        for name, stored, shown in (
                ("a gradient that is a list", {"bgType": "gradient", "bgGradient": [1, 2, 3]},
                 "渐变"),
                ("stops that are null", {"bgType": "gradient", "bgGradient": {
                    "type": "linear", "colorStops": [None, None],
                    "x1": 0, "y1": 0, "x2": 1, "y2": 0}}, "渐变"),
                ("a colour that is a number", {"bgType": "color", "bgColor": 123456}, "纯色")):
            with self.subTest(name):
                self.restart_page_with({"appSettings": PREFS,
                                        "currentSettings": {**DEFAULTS, **stored}})
                self.assertEqual(self.settings(), {**DEFAULTS, "bgType": stored["bgType"]})
                self.wait_text(shown)
                self.add_photo()
                self.wait_text("方向" if shown == "渐变" else "#ffffff")
                self.assertEqual(self.run_selected()["status"], "completed")
                self.screenshot("e2e-stored-" + ("colour" if shown == "纯色" else "gradient"))

    def test_2_a_record_without_its_format_shows_and_runs_png(self):
        self.restart_page_with({"appSettings": PREFS,
                                "currentSettings": without(DEFAULTS, "outputFormat")})
        for text in ("PNG (支持透明)", "保留主体（透明背景）", "95%"):
            self.wait_text(text)
        self.add_photo()
        task = self.run_selected()
        self.assertEqual(task["status"], "completed", task.get("error"))
        self.assertEqual(task["result"]["format"], "png")

    def test_3_empty_preferences_open_with_their_defaults(self):
        self.restart_page_with({"appSettings": {}, "currentSettings": DEFAULTS})
        self.click_title("偏好设置")
        self.wait_text("默认输出目录")
        switches = self.driver.execute(
            "return [...document.querySelectorAll('[role=dialog] button[role=switch]')]"
            ".map((b) => b.getAttribute('aria-checked'));")
        self.assertEqual(switches, ["true", "false"])  # 自动导出 on, 自动覆盖 off
        self.screenshot("e2e-stored-empty-preferences")
        self.driver.keys(harness.ESCAPE)
        self.wait_no_text("默认输出目录")

    def test_4_without_overwriting_stored_a_run_keeps_the_existing_file(self):
        self.restart_page_with({"appSettings": without(PREFS, "autoOverwrite"),
                                "currentSettings": DEFAULTS})
        self.add_photo()
        name = self.driver.execute(
            "const s = window.__QUORV_E2E__.store.getState();"
            "return s.tasks.find((t) => t.id === s.selectedTaskId).fileName;")
        existing = self.out_dir / (Path(name).stem + "_matting.png")
        existing.parent.mkdir(parents=True, exist_ok=True)
        existing.write_bytes(b"the user's own file")
        task = self.run_selected()
        self.assertEqual(task["status"], "completed", task.get("error"))
        self.assertEqual(existing.read_bytes(), b"the user's own file")
        self.assertNotEqual(Path(task["result"]["outputPath"]), existing)

    def test_5_a_stored_size_a_run_refuses_gives_way_to_the_photos_own(self):
        for name, size in (("the largest safe integer beside 600", (9007199254740991, 600)),
                           ("1000000000 x 1000000000", (1000000000, 1000000000)),
                           ("two sides a run takes alone but not together", (20000, 20000))):
            with self.subTest(name):
                self.restart_page_with({"appSettings": PREFS, "currentSettings": {
                    **DEFAULTS, "targetWidth": size[0], "targetHeight": size[1]}})
                self.assertEqual(self.settings(), DEFAULTS)
                self.wait_text("原始尺寸")
                self.assertFalse(self.driver.find_all("//input[@id='target-width']"))
                self.add_photo()
                task = self.run_selected()
                self.assertEqual(task["status"], "completed", task.get("error"))
                self.assertEqual((task["result"]["width"], task["result"]["height"]), (64, 48))
        self.screenshot("e2e-stored-size-refused")


class BatchRemovalTest(harness.UiTestCase):
    """"清除全部" while a batch runs: the photos not yet run are not processed, the batch ends
    and new photos can be run."""

    WEBDRIVER_LOG = "e2e-batch-removal-webdriver.log"

    @classmethod
    def program_env(cls, root):
        harness.install_model(root, ARGS.fixtures / "models" / "valid.onnx")
        pictures = root / "pictures"
        pictures.mkdir()
        cls.big = [noisy_photo(pictures / f"big_{i}.png", (3000, 2000)) for i in range(3)]
        cls.new = photo(pictures / "afterwards.png")
        answers = root / "dialog-answers.json"
        answers.write_text(json.dumps({"pick_files": [[str(p) for p in cls.big],
                                                      [str(cls.new)]]}))
        cls.out_dir = root / "home" / "Downloads" / "quorv_output"
        return {"QUORV_TEST_DIALOG_ANSWERS": str(answers)}

    def button_enabled(self, label):
        return self.driver.execute(
            "const b = [...document.querySelectorAll('button')].find("
            "  (b) => b.textContent === arguments[0]);"
            "return b ? !b.disabled : null;", label)

    def test_clear_all_during_a_batch(self):
        self.click_text("添加图片")
        self.wait_text("共 3 张图片")
        self.click_text("批量处理 (3)")
        self.wait_text("正在处理第 1 张 / 共 3 张")
        done_before = self.driver.execute(
            "return window.__QUORV_E2E__.store.getState().tasks"
            ".filter((t) => t.status === 'completed').length;")
        self.click_text("清除全部")
        self.wait_text("暂无图片")
        # The batch has ended: both buttons are back, and nothing of it shows.
        harness.wait_until(lambda: self.button_enabled("批量处理 (0)"), 10,
                           "the batch button to come back")
        self.assertFalse(self.driver.execute(
            "return window.__QUORV_E2E__.store.getState().isProcessing;"))
        self.click_text("添加图片")
        self.wait_text("共 1 张图片")
        self.wait_text("已完成 0/1")
        self.screenshot("e2e-batch-cleared-then-added")
        self.click_text("批量处理 (1)")
        self.wait_text("已完成 1/1", timeout=60)
        self.assertTrue((self.out_dir / "afterwards_matting.png").is_file())
        # Of the cleared photos, only the one being processed at the click may be written.
        # Its late reply changed nothing in the list.
        written = sorted(p.name for p in self.out_dir.glob("big_*_matting.png"))
        self.assertLessEqual(len(written), done_before + 1, written)
        self.assertNotIn("big_2_matting.png", written)
        self.assertEqual(self.driver.execute(
            "return window.__QUORV_E2E__.store.getState().tasks.map((t) => t.fileName);"),
            ["afterwards.png"])


if __name__ == "__main__":
    harness.main(globals(), "program", "fixtures", "artifacts")
