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
        return harness.dialog_shown(self.driver)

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


# Records each Escape key and pointer press once the page has handled it, with whether the
# model dialog was open then: listeners on the window run after the dialog's own, which sit on
# the document.
DISMISS_WATCH_JS = """
const seen = window.__dismissWatch = [];
const store = window.__QUORV_E2E__.store;
for (const type of ['keydown', 'pointerdown']) {
  window.addEventListener(type, (e) => {
    if (type === 'pointerdown' || e.key === 'Escape') seen.push([type, store.getState().modelDialogOpen]);
  });
}
"""

# Records every write of the model's status from here on, with the fields it wrote.
STATUS_WRITES_JS = """
const store = window.__QUORV_E2E__.store;
const writes = window.__statusWrites = [];
const write = store.getState().setModelStatus;
store.setState({setModelStatus: (fields) => { writes.push({...fields}); write(fields); }});
"""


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

        # While downloading nothing closes the dialog: Escape, a click on the overlay. Each is
        # seen once the dialog has had its say, and the dialog is still open then.
        self.driver.execute(DISMISS_WATCH_JS)
        self.driver.keys(harness.ESCAPE)
        self.click_overlay()
        seen = wait_until(lambda: (lambda s: s if len(s) >= 2 else None)(self.driver.execute(
            "return window.__dismissWatch;")), 10, "the Escape and the click to reach the page")
        self.assertEqual(seen, [["keydown", True], ["pointerdown", True]])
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
        self.driver.keys(harness.ESCAPE)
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

        self.driver.execute(STATUS_WRITES_JS)
        self.click_button("取消下载")
        self.wait_text("选择下载源")
        self.driver.find(by_text("开始下载", "button"))
        # The download holds the partial file and deletes it as it stops.
        wait_until(lambda: not partial.exists(), 10, "the partial file to go")
        # The cancelled transfer ends at its next piece; then nothing is left of it.
        wait_until(lambda: self.server.sending == 0, 10, "the cancelled transfer to end")
        # The download's own reply, which comes once it has stopped, ends it as cancelled:
        # the status it writes clears `downloading` and `verifying` and holds no error.
        ended = wait_until(lambda: self.driver.execute(
            "return window.__statusWrites.find((f) => f.downloading === false &&"
            " 'verifying' in f && !('exists' in f)) ?? null;"), 10, "the download's reply")
        self.assertEqual(ended, {"downloading": False, "waiting": False, "verifying": False})
        self.assertIsNone(self.driver.execute(
            "return window.__QUORV_E2E__.store.getState().modelStatus.error ?? null;"))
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


# Records, from the page's own changes, whether the dialog ever said it was checking the whole
# file and whether "取消下载" could be clicked then; and counts the model loads the page asks for.
WATCH_JS = """
const seen = window.__modelWatch = {verifying: false, cancelEnabled: false, inits: 0, wrapped: false};
const shell = window.__QUORV_SHELL__;
const invoke = shell.invoke;
shell.invoke = (cmd, args) => { if (cmd === 'init_model') seen.inits++; return invoke(cmd, args); };
seen.wrapped = shell.invoke !== invoke;
new MutationObserver(() => {
  if (!document.body.innerText.includes('正在校验模型...')) return;
  seen.verifying = true;
  const b = [...document.querySelectorAll('button')].find((e) => e.textContent === '取消下载');
  if (b && !b.disabled) seen.cancelEnabled = true;
}).observe(document.body, {subtree: true, childList: true, characterData: true});
"""


class DamagedModelTest(ModelDialogCase):
    """A model.onnx that does not load sits in the models folder, as if placed by hand."""

    WEBDRIVER_LOG = "e2e-model-dialog-damaged-webdriver.log"
    PIECE, PAUSE = 64, 0.1

    @classmethod
    def program_env(cls, root):
        env = super().program_env(root)
        models = Path(root) / "home" / ".local" / "share" / "com.quorv.studio" / "models"
        models.mkdir(parents=True, exist_ok=True)
        (models / "model.onnx").write_bytes(b"not a model, only its name")
        photo = Path(root) / "photo.png"
        photo.write_bytes((ARGS.fixtures / "images" / "orient_1.png").read_bytes())
        answers = Path(env["QUORV_TEST_DIALOG_ANSWERS"])
        answers.write_text(json.dumps({"pick_files": [[str(photo)]]}))
        return env

    def test_a_way_out(self):
        # At start the dialog says why the model cannot be used and offers the download.
        self.wait_text("模型无法加载", 30)
        self.wait_text("模型初始化失败: ")
        self.driver.find(by_text("开始下载", "button"))
        self.wait_dialog_still()
        self.screenshot("model-dialog-unloadable")

        # Looked around first: the preferences do not call the file ready.
        self.click_button("稍后再说")
        wait_until(lambda: not self.dialog_open(), 10, "the dialog to close")
        self.open_preferences()
        self.click_button("模型")
        self.wait_text("无法加载")
        self.assertNotIn("已就绪", self.page_text())
        self.screenshot("preferences-model-unloadable")
        self.driver.keys(harness.ESCAPE)
        wait_until(lambda: not self.dialog_open(), 5, "the preferences to close")

        # A run without a loaded model opens the dialog instead of failing the task.
        self.click_text("添加图片")
        self.wait_text("photo.png")
        self.click_text("开始抠图")
        wait_until(self.dialog_open, 10, "the model dialog")
        self.wait_text("模型无法加载")
        text = self.page_text()
        self.assertNotIn("模型未初始化", text)
        self.assertNotIn("失败 ", text)
        self.assertEqual(self.driver.execute(
            "return window.__QUORV_E2E__.store.getState().tasks.map((t) => t.status);"), ["idle"])

        # The download replaces the file; the model is loaded once and the run then works.
        self.driver.execute(WATCH_JS)
        self.click_button("开始下载")
        self.start_and_finish()
        watch = self.driver.execute("return window.__modelWatch;")
        if watch["wrapped"]:
            self.assertEqual(watch["inits"], 1, "the downloaded model was loaded once")
        self.assertTrue(watch["verifying"], "the check of the whole file was not shown")
        self.assertFalse(watch["cancelEnabled"], "取消下载 could be clicked during the check")
        self.click_text("开始抠图")
        wait_until(lambda: self.driver.execute(
            "return window.__QUORV_E2E__.store.getState().tasks[0].status;") == "completed", 60,
            "the run to complete")


class AwkwardServersTest(ModelDialogCase):
    """Servers that give no length, refuse to continue a partial file, drop the connection
    and stall: what the dialog says, and where each download ends."""

    WEBDRIVER_LOG = "e2e-model-dialog-servers-webdriver.log"
    PIECE, PAUSE = 64, 0.1

    @classmethod
    def program_env(cls, root):
        env = super().program_env(root)
        # About 1.3 MB: the served body is the model followed by filler the check refuses, so
        # these downloads end in "下载失败" unless the test serves the model itself.
        cls.filler = cls.model_bytes + bytes(1300 * 1024)
        return env

    def partial(self):
        return self.models_dir / "model.tmp"

    def serve(self, body, piece, pause, **faults):
        self.server.body, self.server.piece, self.server.pause = body, piece, pause
        self.server.no_length = faults.get("no_length", False)
        self.server.refuse_range = faults.get("refuse_range", False)
        self.server.drop_after = faults.get("drop_after")
        self.server.stall_after = faults.get("stall_after")
        self.server.stall_released.clear()
        self.server.ranges.clear()

    def test_1_no_length(self):
        # The transfer holds after 320 KB, so the dialog stays in this state until cancelled.
        self.serve(self.filler, 16 * 1024, 0.1, no_length=True, stall_after=320 * 1024)
        self.wait_text("选择下载源")
        self.click_button("开始下载")
        self.wait_text("已下载 ", 20)
        text = self.page_text()
        self.assertNotRegex(text, r"\d+\.\d%")
        self.assertNotIn(" / ", text)
        self.assertEqual(self.driver.execute(
            "return document.querySelector('[role=progressbar]').dataset.state;"), "indeterminate")
        # The sweeping bar: the web view may hold back the animation frames that screenshot()
        # waits for, so this one is taken after a pause instead.
        time.sleep(1.0)
        harness.screenshot_root(self.xvfb.display, ARGS.artifacts / "model-dialog-no-length.png")
        self.click_button("取消下载")
        self.wait_text("选择下载源")
        self.server.stall_released.set()
        wait_until(lambda: not self.partial().exists(), 10, "the cancelled partial file to go")

    def test_2_speed_after_a_resume_and_during_a_stall(self):
        # The first transfer drops at 1 MB; the resumed one runs at about 40 KB/s, then stalls.
        self.serve(self.filler, 64 * 1024, 0.01, drop_after=1024 * 1024)
        self.server.first_pause = 0
        self.driver.find(by_text("开始下载", "button"))
        self.click_button("开始下载")
        self.wait_text("下载中断", 60)
        kept = self.partial().stat().st_size
        self.assertGreaterEqual(kept, 1024 * 1024)

        self.server.piece, self.server.pause = 4096, 0.1
        self.server.stall_after = 200 * 1024
        self.click_button("开始下载")
        speed = re.compile(r"(\d+(?:\.\d)?) (KB|MB)/s")

        def shown_speed():
            m = speed.search(self.page_text())
            return m and (float(m.group(1)) * (1024 if m.group(2) == "MB" else 1))

        # Counting the 1 MB kept from the first transfer would show megabytes a second.
        wait_until(lambda: shown_speed(), 20, "a speed")
        for _ in range(10):
            self.assertLess(shown_speed(), 200, self.page_text())
            time.sleep(0.3)
        self.assertEqual(self.server.ranges[-1], f"bytes={kept}-")
        # The stall: the speed falls to 0 and the time left goes.
        wait_until(lambda: "\n0 KB/s\n" in self.page_text(), 30, "the speed 0 KB/s")
        self.assertNotIn("剩余时间", self.page_text())
        self.screenshot("model-dialog-stalled")
        self.server.stall_released.set()
        self.click_button("取消下载")
        self.wait_text("选择下载源")
        self.server.first_pause = 1.5

    def test_3_partial_the_server_will_not_continue(self):
        # A partial file that is not the start of the served file: the server refuses its
        # range; the download starts again from byte 0 within the same attempt, and says so.
        wait_until(lambda: not self.partial().exists(), 10, "no partial file")
        self.models_dir.mkdir(parents=True, exist_ok=True)
        self.partial().write_bytes(b"x" * 100)
        self.serve(self.model_bytes, 16, 0.3, refuse_range=True)
        self.driver.find(by_text("开始下载", "button"))
        self.click_button("开始下载")
        self.wait_text("服务器无法继续上次的下载，已从头重新下载", 20)
        self.screenshot("model-dialog-restarted")
        self.start_and_finish()
        self.assertEqual(self.server.ranges, ["bytes=100-", None])


if __name__ == "__main__":
    harness.main(globals(), "program", "fixtures", "artifacts")
