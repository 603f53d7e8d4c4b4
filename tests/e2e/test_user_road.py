"""The whole road of a new user in the real window, through the interface only: the model is
downloaded from the model dialog (MODEL_URL on an HTTP server of this script on 127.0.0.1),
photos are added by the button and by dragging one from a file manager, one is processed with
"开始抠图" and the rest with the batch button (a damaged JPEG fails), the preview is zoomed
and reset, the background becomes a gradient through the dial and then a colour, "另存为..."
saves the composite through the scripted save dialog, and after closing the window and starting
the program again the chosen settings are still there. The store is only read, to see results.

  python3 test_user_road.py --program build/bin/quorv-desktop --fixtures tests/fixtures \
      --artifacts build/test-artifacts

Every step keeps a screenshot (user-road-*.png); user-road-window.png, the window alone while
it shows a result, is the picture of the program in the README (docs/screenshot.png).
"""
import json
import shutil

from PIL import Image

import harness
from harness import ModelServer, by_text, by_title, wait_until

ARGS = None
FAILED_ROWS = "//ul[@aria-label='失败的图片']/li"

# The scene fixture (480 x 320): a figure and a ball whose red channel is 255 on a sky and a
# meadow whose red channel is 0; the fixture model's matte is red / 255.
SCENE = (480, 320)
HEAD, BALL = (240, 87), (358, 246)          # subject: skin, and an orange stripe of the ball
SKY, MEADOW = (40, 40), (40, 300)          # background, cut away
SKIN, ORANGE = (255, 214, 170), (255, 120, 40)
COLOUR = "#9b7bd8"
COLOUR_RGB = (0x9B, 0x7B, 0xD8)


class UserRoadTest(harness.ServedModelCase):
    WEBDRIVER_LOG = "e2e-user-road-webdriver.log"

    @classmethod
    def program_env(cls, root):
        cls.server = ModelServer((ARGS.fixtures / "models" / "valid.onnx").read_bytes(),
                                 piece=32, pause=0.25, first_pause=0.5)
        photos = root / "照片"
        photos.mkdir()
        cls.scene = photos / "scene.png"
        shutil.copy(ARGS.fixtures / "images" / "scene.png", cls.scene)
        with Image.open(cls.scene) as im:
            cls.meadow = photos / "meadow.jpg"
            im.resize((240, 160)).save(cls.meadow, quality=92)
            cls.dragged = photos / "dragged.webp"
            im.transpose(Image.Transpose.FLIP_LEFT_RIGHT).save(cls.dragged, lossless=True)
        cls.damaged = photos / "damaged.jpg"
        cls.damaged.write_bytes(cls.meadow.read_bytes()[:200])  # a JPEG cut short
        cls.saved = root / "exported" / "scene_on_colour.jpg"
        cls.saved.parent.mkdir()
        answers = root / "dialog-answers.json"
        answers.write_text(json.dumps({
            "pick_files": [[str(cls.scene), str(cls.meadow), str(cls.damaged)]],
            "save_file": [str(cls.saved)]}))
        cls.extra_env = {"MODEL_URL": cls.server.url, "no_proxy": "127.0.0.1",
                         "NO_PROXY": "127.0.0.1", "QUORV_TEST_DIALOG_ANSWERS": str(answers)}
        return cls.extra_env

    # --- what the user sees --------------------------------------------------------------------

    def rows(self):
        """The list's rows as (file name, status line)."""
        return [tuple(self.driver.execute(
            "return [...arguments[0].querySelectorAll('p')].map(p => p.textContent);",
            {harness.WebDriver.ELEMENT: row})) for row in self.driver.find_all(harness.ROWS)]

    def status_of(self, name):
        return dict(self.rows()).get(name)

    def text_of(self, css):
        return self.driver.execute(
            "return document.querySelector(arguments[0])?.textContent ?? null;", css)

    def batch_text(self):
        return self.text_of("[data-testid=batch-status] span")

    def counter(self, kind):
        return self.text_of(f"[data-testid=count-{kind}]")

    def progress_value(self):
        return self.driver.execute(
            "const p = document.querySelector('[aria-label=处理进度]');"
            "return p ? Number(p.getAttribute('aria-valuenow') ?? p.dataset.value) : null;")

    def button_enabled(self, text):
        return self.driver.execute(
            "const b = [...document.querySelectorAll('button')].find("
            "  b => b.textContent === arguments[0]); return !!b && !b.disabled;", text)

    def select_text(self, label):
        """The choice a drop-down shows."""
        return self.driver.execute(
            "return document.querySelector(`[role=combobox][aria-label='${arguments[0]}']`)"
            "?.textContent ?? null;", label)

    def shot(self, step):
        # The screen follows the page a few frames late.
        self.page("await frames(6);")
        return self.screenshot(f"user-road-{step}")

    def view_pixel(self, point):
        return self.view_pixel_of_document(*point, SCENE)[:3]

    def assert_near(self, got, want, tol, what):
        self.assertTrue(all(abs(g - w) <= tol for g, w in zip(got, want)),
                        f"{what}: {tuple(got)} is not near {tuple(want)}")

    # --- the road, in name order ---------------------------------------------------------------

    def test_1_the_model_is_downloaded_from_the_dialog(self):
        self.wait_text("需要下载 AI 模型")
        self.wait_text("首次使用需要下载 BiRefNet 模型（约 900 MB）")
        self.wait_dialog_still()
        self.shot("1-model-dialog")
        self.click_text("开始下载", tag="button")
        wait_until(lambda: "419 B" in self.driver.execute("return document.body.innerText;"),
                   20, "the download's progress")
        self.shot("1-downloading")
        wait_until(lambda: not harness.dialog_shown(self.driver), 30, "the dialog to close itself")
        model = self.home.root / "home" / ".local" / "share" / "com.quorv.studio" / "models"
        self.assertEqual((model / "model.onnx").read_bytes(), self.server.body)
        self.wait_text("暂无图片")
        self.wait_text("拖拽图片到此处或点击左侧添加")
        self.shot("1-empty-window")

    def test_2_photos_are_added_by_the_button_and_by_dragging(self):
        self.click_text("添加图片", tag="button")
        wait_until(lambda: len(self.rows()) == 3, 10, "three rows")
        self.drop_on_window([self.dragged], lambda: len(self.rows()) == 4)
        self.assertEqual(self.rows(), [("scene.png", "待处理"), ("meadow.jpg", "待处理"),
                                       ("damaged.jpg", "待处理"), ("dragged.webp", "待处理")])
        self.wait_text("共 4 张图片")
        self.assertEqual(self.batch_text(), "已完成 0/4")
        self.assertEqual(self.counter("idle"), "4")
        # The thumbnails of the readable photos arrive; the damaged one keeps its placeholder.
        wait_until(lambda: self.driver.execute(
            "return [...document.querySelectorAll('ul[aria-label=图片列表] img')]"
            ".filter(i => i.complete && i.naturalWidth > 0).length;") >= 3, 20, "thumbnails")
        self.shot("2-four-photos")

    def test_3_one_photo_is_processed_with_the_start_button(self):
        self.driver.click(f"{harness.ROWS}[.//p[normalize-space(.)='scene.png']]")
        wait_until(lambda: self.button_enabled("开始抠图"), 10, "the start button")
        self.click_text("开始抠图", tag="button")
        wait_until(lambda: self.status_of("scene.png") == "已完成", 60, "scene.png to be done")
        self.wait_text("输出信息:")
        self.wait_text("尺寸: 480 x 320")
        self.wait_text("格式: PNG")
        out = self.home.root / "home" / "Downloads" / "quorv_output"
        self.assertTrue((out / "scene_matting.png").is_file())
        self.assertEqual(self.batch_text(), "已完成 1/4")
        self.assertEqual((self.counter("completed"), self.counter("idle")), ("1", "3"))
        self.wait_text("已完成 1 张")  # the task bar
        # The preview: the figure over the transparency grid, the sky cut away.
        wait_until(lambda: self.page("return viewCanvas() !== null;"), 20, "the preview")
        wait_until(lambda: self.view_pixel(HEAD) == list(SKIN), 10, "the figure in the view")
        sky = self.view_pixel(SKY)
        self.assertIn(sky, ([240, 240, 240], [212, 212, 212]), "the grid shows behind the cut")
        self.shot("3-first-result")

    def test_4_the_rest_with_the_batch_button_one_fails(self):
        self.click_text("批量处理 (3)", tag="button")
        wait_until(lambda: self.batch_text() == "已完成 4/4", 120, "the batch to end")
        wait_until(lambda: self.button_enabled("批量处理 (0)"), 10, "the batch button")
        self.assertEqual(self.rows(), [("scene.png", "已完成"), ("meadow.jpg", "已完成"),
                                       ("damaged.jpg", "失败"), ("dragged.webp", "已完成")])
        self.assertEqual((self.counter("completed"), self.counter("failed"), self.counter("idle")),
                         ("3", "1", None))
        self.assertEqual(self.progress_value(), 100)
        failed = self.driver.find_all(FAILED_ROWS)
        self.assertEqual(len(failed), 1)
        name, error = self.driver.execute(
            "return [...arguments[0].querySelectorAll('span')].map(s => s.textContent);",
            {harness.WebDriver.ELEMENT: failed[0]})
        self.assertEqual(name, "damaged.jpg")
        self.assertTrue(error.strip(), "the failure carries its error text")
        self.assertEqual(len(self.driver.find_all("//*[@data-testid='error-dot']")), 1)
        self.assertEqual(len(self.driver.find_all("//*[@data-testid='done-dot']")), 3)
        self.shot("4-after-batch")
        # The failed photo shows its error over the preview.
        self.driver.click(f"{harness.ROWS}[.//p[normalize-space(.)='damaged.jpg']]")
        self.wait_text("错误: " + error)
        self.shot("4-failed-selected")

    def test_5_the_preview_is_zoomed_and_reset(self):
        self.driver.click(f"{harness.ROWS}[.//p[normalize-space(.)='scene.png']]")
        wait_until(lambda: self.view_pixel(HEAD) == list(SKIN), 20, "scene.png in the view")
        fit = self.zoom_text()
        fit_scale = int(fit[:-1]) / 100
        self.click_title("放大")
        wait_until(lambda: self.zoom_text() == f"{round(min(fit_scale * 1.25, 2) * 100)}%", 5,
                   "the zoom in")
        self.assertNotEqual(self.zoom_text(), fit)
        self.shot("5-zoomed")
        self.click_title("重置视图")
        wait_until(lambda: self.zoom_text() == fit, 5, "the fitted view")
        self.assertEqual(self.view_pixel(HEAD), list(SKIN))

    def test_6_backgrounds_gradient_by_the_dial_then_a_colour(self):
        self.choose("背景类型", "渐变")
        dial = self.driver.find("//*[@role='slider'][@aria-label='渐变角度']")
        # A press at the top of the ring points the gradient upwards: from the start colour
        # (black) at the bottom to the end colour (white) at the top.
        self.driver.actions({"type": "pointer", "id": "mouse",
                             "parameters": {"pointerType": "mouse"}, "actions": [
                                 {"type": "pointerMove", "origin": {harness.WebDriver.ELEMENT: dial},
                                  "x": 2, "y": -36},
                                 {"type": "pointerDown", "button": 0},
                                 {"type": "pointerUp", "button": 0}]})
        wait_until(lambda: self.driver.attribute(dial, "aria-valuenow") == "0", 5, "0°")
        wait_until(lambda: self.view_pixel((SKY[0], 2))[0] > 240, 5, "white at the top")
        self.assertLess(self.view_pixel((MEADOW[0], 317))[0], 15, "black at the bottom")
        self.assertEqual(self.view_pixel(HEAD), list(SKIN))
        self.shot("6-gradient")

        self.choose("背景类型", "纯色")
        picker = self.driver.find(by_title("背景颜色"))
        # The native colour chooser cannot be driven; the picker gets the value it would yield.
        self.driver.execute("""
            const input = arguments[0];
            Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')
                .set.call(input, arguments[1]);
            input.dispatchEvent(new Event('input', {bubbles: true}));""",
                            {harness.WebDriver.ELEMENT: picker}, COLOUR)
        self.wait_text(COLOUR)
        wait_until(lambda: self.view_pixel(SKY) == list(COLOUR_RGB), 5, "the colour")
        self.assertEqual(self.view_pixel(MEADOW), list(COLOUR_RGB))
        self.choose("输出格式", "JPG")
        self.shot("6-colour")
        self.window_picture()

    def window_picture(self):
        """The window alone, at work: the picture of the program in the README."""
        full = self.screenshot("user-road-screen")
        _, w, h, x, y = harness.mapped_window_of(self.xvfb.display, harness.WM_CLASS)
        with Image.open(full) as im:
            im.crop((x, y, x + w, y + h)).convert("RGB").save(
                ARGS.artifacts / "user-road-window.png", optimize=True)

    def test_7_save_as_writes_the_composite(self):
        self.click_text("另存为...", tag="button")
        wait_until(lambda: self.saved.is_file() and self.saved.stat().st_size > 0, 20,
                   "the saved composite")
        with Image.open(self.saved) as im:
            self.assertEqual((im.format, im.size), ("JPEG", SCENE))
            rgb = im.convert("RGB")
            for point, want, what in ((SKY, COLOUR_RGB, "sky"), (MEADOW, COLOUR_RGB, "meadow"),
                                      (HEAD, SKIN, "head"), (BALL, ORANGE, "ball")):
                self.assert_near(rgb.getpixel(point), want, 10, what)
        self.shot("7-saved")

    def test_8_the_settings_survive_a_restart(self):
        wid = harness.mapped_window_of(self.xvfb.display, harness.WM_CLASS)[0]
        pid = harness.window_pid(self.xvfb.display, wid)
        harness.close_window(self.xvfb.display, wid)
        wait_until(lambda: harness.process_ended(pid), 15, "the program to end")
        self.driver.stop()
        self.driver.program_output.check(final=True)
        type(self).driver = harness.open_page(
            self.home.env(self.xvfb.display, self.extra_env), ARGS.program,
            ARGS.artifacts / "e2e-user-road-2-webdriver.log",
            harness.PAGE_READY + " && " + self.LAYOUT_READY)
        self.wait_text("暂无图片")
        self.assertFalse(self.driver.find_all("//*[@role='dialog']"), "no model dialog")
        self.assertEqual(self.select_text("背景类型"), "纯色")
        self.assertEqual(self.select_text("输出格式"), "JPG")
        self.wait_text(COLOUR)
        self.driver.find(by_text("开始抠图", "button"))
        self.shot("8-after-restart")


if __name__ == "__main__":
    harness.main(globals(), "program", "fixtures", "artifacts")
