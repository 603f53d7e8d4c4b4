"""End-to-end test of getting the model from the window: a new user without a model downloads
it through the model dialog from an HTTP server on 127.0.0.1 that this script runs (MODEL_URL
points at it), watches its progress, cancels and starts again, meets a refusing server, and
finds the preferences dialog.

  python3 test_model_dialog.py --program build/bin/quorv-desktop --fixtures tests/fixtures \
      --artifacts build/test-artifacts
"""
import json
import re
import time
from pathlib import Path

import harness
from harness import ModelServer, by_text, by_title, wait_until

ARGS = None

ESCAPE = "\ue00c"
PERCENT = re.compile(r"\d+\.\d%")


class ModelDialogCase(harness.ServedModelCase):
    """A program started without a model, its MODEL_URL on this script's server."""

    PIECE, PAUSE = 16, 0.4

    @classmethod
    def program_env(cls, root):
        cls.model_bytes = (ARGS.fixtures / "models" / "valid.onnx").read_bytes()
        cls.server = ModelServer(cls.model_bytes, cls.PIECE, cls.PAUSE)
        cls.out_dir = Path(root) / "chosen-output"
        answers = Path(root) / "dialog-answers.json"
        answers.write_text(json.dumps({"pick_folder": [str(cls.out_dir)]}))
        return {"MODEL_URL": cls.server.url, "no_proxy": "127.0.0.1", "NO_PROXY": "127.0.0.1",
                "QUORV_TEST_DIALOG_ANSWERS": str(answers)}

    @property
    def models_dir(self):
        return Path(self.home.dirs["XDG_DATA_HOME"]) / "com.quorv.studio" / "models"

    def page_text(self):
        return self.driver.execute("return document.body.innerText;")

    def dialog_open(self):
        return self.driver.execute("return document.querySelector('[role=dialog]') !== null;")

    def screenshot(self, name):
        """The screen once the page has painted its current state: under load the window's
        frames reach the X server well after the page's text has changed."""
        self.driver.run_async("await new Promise((r) => requestAnimationFrame(() => "
                              "requestAnimationFrame(r)));")
        time.sleep(1.0)
        return super().screenshot(name)

    def opening_frame(self):
        """Replays the open dialog's opening animation, holds it at its first frame and gives
        the dialog's box then and at rest, each as its centre and width."""
        return self.driver.execute(
            "const d = document.querySelector('[role=dialog]');"
            "const box = () => { const r = d.getBoundingClientRect();"
            "  return [r.x + r.width / 2, r.y + r.height / 2, r.width]; };"
            "const rest = box();"
            "d.style.animation = 'none'; void d.offsetWidth; d.style.animation = '';"
            "const anims = d.getAnimations();"
            "anims.forEach((a) => { a.pause(); a.currentTime = 0; });"
            "const first = box();"
            "anims.forEach((a) => a.finish());"
            "return { count: anims.length, first, rest };")

    def click_overlay(self):
        """A click on the dimmed window beside the dialog."""
        self.driver.actions({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                             "actions": [{"type": "pointerMove", "x": 30, "y": 400, "origin": "viewport"},
                                         {"type": "pointerDown", "button": 0},
                                         {"type": "pointerUp", "button": 0}]})

    def open_preferences(self):
        self.click_title("偏好设置")
        self.driver.find(by_text("偏好设置"))
        self.wait_dialog_still()

    def click_button(self, text):
        self.wait_dialog_still()
        return self.click_text(text, tag="button")

    def wait_progress(self):
        """Waits until the dialog shows a percentage, and returns the page's text then."""
        return wait_until(lambda: PERCENT.search(self.page_text()) and self.page_text(), 20,
                          "a percentage")

    def start_and_finish(self):
        """Downloads the whole model and checks that it ended in place, loaded, and that the
        dialog closed itself."""
        wait_until(lambda: not self.dialog_open(), 30, "the dialog to close itself")
        model = self.models_dir / "model.onnx"
        self.assertEqual(model.read_bytes(), self.model_bytes)
        self.assertFalse((self.models_dir / "model.tmp").exists())
        self.assertIs(self.invoke("is_model_loaded"), True)


class FirstRunTest(ModelDialogCase):
    WEBDRIVER_LOG = "e2e-model-dialog-webdriver.log"

    def test_1_download_from_the_dialog(self):
        self.wait_text("需要下载 AI 模型")
        self.wait_text("选择下载源")
        for name in ("ModelScope", "HuggingFace", "HF Mirror"):
            self.driver.find(by_text(name))
        self.assertFalse((self.models_dir / "model.onnx").exists())
        self.wait_dialog_still()
        self.screenshot("model-dialog-sources")

        self.click_button("开始下载")
        self.wait_text("准备中...")
        self.assertNotIn("选择下载源", self.page_text())
        text = self.wait_progress()
        self.assertRegex(text, r"\d+ B / 419 B")

        # While downloading nothing closes the dialog: Escape, a click on the overlay.
        self.driver.keys(ESCAPE)
        self.click_overlay()
        time.sleep(0.3)
        self.assertTrue(self.dialog_open())
        self.assertIn("取消下载", self.page_text())
        self.assertEqual(self.driver.find_all(by_title("Close")), [])
        self.screenshot("model-dialog-downloading")

        self.start_and_finish()
        self.assertEqual(self.server.ranges, [None])

    def test_2_preferences(self):
        self.open_preferences()
        self.driver.find(by_text("输出设置"))
        self.screenshot("preferences-general")

        # The opening zoom starts from the dialog's own centre, not from a place beside it.
        frame = self.opening_frame()
        self.assertGreater(frame["count"], 0)
        (x0, y0, w0), (x1, y1, w1) = frame["first"], frame["rest"]
        self.assertAlmostEqual(x0, x1, delta=2)
        self.assertAlmostEqual(y0, y1, delta=2)
        self.assertAlmostEqual(w0, 0.95 * w1, delta=2)

        def output_dir():
            return self.driver.execute(
                "return document.querySelector('[role=dialog] input[readonly]').value;")

        def switch(name):
            return self.driver.attribute(self.driver.find(by_title(name)), "aria-checked")

        self.assertEqual(output_dir(), "默认（应用数据目录）")
        self.assertEqual((switch("自动导出"), switch("自动覆盖")), ("true", "false"))
        self.click_title("选择目录")
        wait_until(lambda: output_dir() == str(self.out_dir), 10, "the chosen folder")
        self.click_title("自动导出")
        self.click_title("自动覆盖")
        wait_until(lambda: (switch("自动导出"), switch("自动覆盖")) == ("false", "true"), 5,
                   "the switches to turn")
        self.click_button("重置")
        wait_until(lambda: output_dir() == "默认（应用数据目录）", 5, "the reset")
        self.assertEqual((switch("自动导出"), switch("自动覆盖")), ("true", "false"))
        stored = json.loads(self.driver.execute(
            "return localStorage.getItem('quorv-desktop-store');"))["state"]["appSettings"]
        self.assertEqual((stored["outputDir"], stored["autoExport"], stored["autoOverwrite"]),
                         ("", True, False))

        self.click_button("模型")
        self.wait_text("已就绪")
        path = str(self.models_dir / "model.onnx")
        self.driver.find(by_text(path))
        self.assertIn("419 B", self.page_text())
        self.screenshot("preferences-model")

        self.click_button("关于")
        self.wait_text("版本 0.3.0")
        self.assertIn("Powered by WebKitGTK + React", self.page_text())
        self.screenshot("preferences-about")

        # Both ways of closing that the model dialog ignored while downloading close this one;
        # reopened, it shows the tab last chosen.
        self.driver.keys(ESCAPE)
        wait_until(lambda: not self.dialog_open(), 5, "the preferences to close on Escape")
        self.open_preferences()
        self.wait_text("版本 0.3.0")
        self.click_overlay()
        wait_until(lambda: not self.dialog_open(), 5, "the preferences to close on the overlay")


class SecondRunTest(ModelDialogCase):
    """Cancelling, a refusing server, and starting again."""

    WEBDRIVER_LOG = "e2e-model-dialog-2-webdriver.log"
    PIECE, PAUSE = 8, 0.3

    def test_cancel_refusal_and_retry(self):
        self.wait_text("选择下载源")
        self.click_button("开始下载")
        self.wait_progress()
        partial = self.models_dir / "model.tmp"
        self.assertTrue(partial.exists())

        self.click_button("取消下载")
        self.wait_text("选择下载源")
        self.driver.find(by_text("开始下载", "button"))
        self.assertFalse(partial.exists())
        # The cancelled transfer ends at its next piece; then nothing is left of it.
        wait_until(lambda: self.server.sending == 0, 10, "the cancelled transfer to end")
        time.sleep(0.5)
        text = self.page_text()
        self.assertNotIn("下载已取消", text)
        self.assertNotIn("下载失败", text)
        self.assertFalse(partial.exists())
        self.assertFalse((self.models_dir / "model.onnx").exists())

        self.server.refuse = True
        self.click_button("开始下载")
        self.wait_text("服务器返回错误: 503 Service Unavailable")
        self.assertNotIn("选择下载源", self.page_text())
        self.driver.find(by_text("稍后再说", "button"))
        self.screenshot("model-dialog-failed")

        self.server.refuse = False
        self.server.piece, self.server.pause = 64, 0.1
        self.click_button("开始下载")
        self.wait_no_text("服务器返回错误")
        self.start_and_finish()
        # Every attempt started from the first byte: the cancel discarded the partial file.
        self.assertEqual(self.server.ranges, [None, None, None])


def main():
    global ARGS
    ARGS, run = harness.run_tests("program", "fixtures", "artifacts")
    run()


if __name__ == "__main__":
    main()
