"""The window as a user sees it: what its first frames show while the program starts, and a
layout that neither wraps, overlaps nor cuts anything, from the minimum window size up.

  python3 test_layout.py --program build/bin/quorv-desktop --fixtures tests/fixtures \
      --artifacts build/test-artifacts
"""
import ctypes
import json
import subprocess
import time
import unittest

from PIL import Image

import harness

ARGS = None

# --- the screen's frames, read straight from the X server ------------------------------------


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class ScreenReader:
    """Whole-screen frames through XGetImage: fast enough to see what a window shows from
    its first frame on."""

    def __init__(self, display, width, height):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = harness.wait_until(lambda: self.x11.XOpenDisplay(display.encode()), 10,
                                      f"display {display}")
        self.root = self.x11.XDefaultRootWindow(self.dpy)
        self.size = (width, height)

    def frame(self):
        img = self.x11.XGetImage(self.dpy, self.root, 0, 0, self.size[0], self.size[1],
                                 0xFFFFFFFF, 2)  # AllPlanes, ZPixmap
        try:
            ximg = img.contents
            raw = ctypes.string_at(ximg.data, ximg.bytes_per_line * ximg.height)
            return Image.frombuffer("RGB", self.size, raw, "raw", "BGRX", ximg.bytes_per_line, 1)
        finally:
            self.x11.XFree(ximg.data)
            self.x11.XFree(img)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def is_primary_tint(p):
    """The splash tile: the primary colour at 10 % over white, about (233, 239, 253)."""
    return 222 <= p[0] <= 240 and 230 <= p[1] <= 245 and p[2] >= 248


def dark_pixels(img, box):
    region = img.crop(box).convert("L")
    return sum(1 for v in region.getdata() if v < 100)


def what_it_shows(win):
    """'splash' or 'layout' when the window (a 1400 x 900 crop) shows one of them whole,
    else a short description of what it shows instead."""
    w, h = win.size
    cx = w // 2
    # Splash: a 4rem tile centred above the title and the line under it.
    tile_top = (h - 132) // 2
    tile = win.getpixel((cx, tile_top + 6))
    if is_primary_tint(tile):
        title = dark_pixels(win, (cx - 60, tile_top + 80, cx + 60, tile_top + 108))
        line = sum(1 for v in win.crop((cx - 60, tile_top + 112, cx + 60, tile_top + 132))
                   .convert("L").getdata() if v < 200)
        spinner = sum(1 for p in win.crop((cx - 16, tile_top + 16, cx + 16, tile_top + 48))
                      .getdata() if p[2] > 180 and p[0] < 120)
        # The spinner turns on a layer of its own, which the web view may draw a frame later.
        if title > 40 and line > 20:
            return "splash"
        return f"splash in part (title {title}, line {line}, spinner {spinner})"
    # Layout: the title bar with its logo (blue on its left half) and names, the blue
    # "添加图片" button heading the task list, the settings panel's head.
    logo = sum(1 for p in win.crop((12, 6, 22, 26)).getdata() if p[2] > 150 and p[0] < 120)
    name = dark_pixels(win, (36, 6, 140, 26))
    add = win.getpixel((20, 50))
    add_blue = add[2] > 180 and add[0] < 120
    panel = dark_pixels(win, (w - 288 + 12, 40, w - 288 + 120, 76))
    if logo > 20 and name > 30 and add_blue and panel > 20:
        return "layout"
    colours = win.resize((1, 1)).getpixel((0, 0))
    return (f"neither (logo {logo}, title {name}, add button {add}, panel head {panel},"
            f" mean colour {colours})")


class StartupPaintTest(unittest.TestCase):
    """From the moment the window appears, each of its frames shows the splash or the
    layout, whole, with the logo."""

    def test_first_frames(self):
        xvfb = harness.Xvfb()
        home = harness.ProgramHome()
        harness.install_model(home.root, ARGS.fixtures / "models" / "valid.onnx")
        reader = ScreenReader(xvfb.display, xvfb.width, xvfb.height)
        ARGS.artifacts.mkdir(parents=True, exist_ok=True)
        log = open(ARGS.artifacts / "e2e-startup-program.log", "wb")
        proc = subprocess.Popen([str(ARGS.program)], env=home.env(xvfb.display, {"QUORV_LOG": "debug"}),
                                stdout=log, stderr=subprocess.STDOUT)
        kinds = []  # what each frame showed that differed from the one before
        kept = {}  # the first frame, the first one that was wrong, the last
        try:
            last = None
            deadline = time.monotonic() + 90
            layout_seen = 0
            while time.monotonic() < deadline and layout_seen < 10:
                shot = reader.frame()
                box = shot.getbbox()  # the screen is black around the window
                if box is None:
                    continue
                win = shot.crop(box)
                data = win.tobytes()
                if data == last:
                    layout_seen += kinds[-1] == "layout"
                    continue
                last = data
                shown = what_it_shows(win) if win.size == (1400, 900) else f"size {win.size}"
                kinds.append(shown)
                kept.setdefault("first-frame", win)
                if shown not in ("splash", "layout"):
                    kept[f"frame-{len(kinds) - 1}"] = win
                kept["layout"] = win
                layout_seen = 1 if shown == "layout" else 0
            self.assertTrue(kinds, "the window never appeared")
            for name, win in kept.items():
                win.save(ARGS.artifacts / f"e2e-startup-{name}.png")
            # The window appears with its page loaded; the web view's own first frame may come
            # one frame after the window's, which GTK fills with its background.
            bad = [(i, k) for i, k in enumerate(kinds) if k not in ("splash", "layout")]
            if bad and bad[0][0] == 0 and kinds[0].endswith("mean colour (246, 245, 244))"):
                bad = bad[1:]
            self.assertEqual(bad, [], f"of {len(kinds)} frames: {kinds}")
            self.assertEqual(kinds[-1], "layout")
            # The splash, if it shows at all, only comes before the layout.
            self.assertEqual(kinds, sorted(kinds, key=lambda k: k == "layout"))
        finally:
            harness.stop_process(proc)
            log.close()
            reader.close()
            xvfb.stop()
            home.remove()
        harness.ProgramOutput(ARGS.artifacts / "e2e-startup-program.log").check(final=True)


# Every shown text of the page: one that wraps onto a second line, is cut by a clipping
# ancestor (other than where an ellipsis is meant to shorten it) or overlaps another text; and
# every number field whose value does not fit. Texts scrolled out of view count as not shown.
AUDIT_JS = r"""
const issues = [];
const shown = [];
const name = (t) => t.trim().slice(0, 40);
function clipBoxes(el) {
  const boxes = [];
  for (let a = el.parentElement; a && a !== document.documentElement; a = a.parentElement) {
    const cs = getComputedStyle(a);
    if (cs.overflowX !== 'visible' || cs.overflowY !== 'visible') {
      boxes.push({ el: a, r: a.getBoundingClientRect(),
                   scrolls: /auto|scroll/.test(cs.overflowY) });
    }
  }
  return boxes;
}
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let n; (n = walker.nextNode()); ) {
  const text = n.textContent;
  if (!text.trim()) continue;
  const el = n.parentElement;
  if (!el || el.closest('script, style')) continue;
  const own = el.getBoundingClientRect();
  if (own.width <= 1 || own.height <= 1) continue;  // hidden for the eye (sr-only)
  const cs = getComputedStyle(el);
  if (cs.visibility === 'hidden' || Number(cs.opacity) === 0) continue;
  const range = document.createRange();
  range.selectNodeContents(n);
  const rects = [...range.getClientRects()].filter((r) => r.width > 0.5 && r.height > 0.5);
  if (rects.length === 0) continue;
  const box = { left: Math.min(...rects.map((r) => r.left)), right: Math.max(...rects.map((r) => r.right)),
                top: Math.min(...rects.map((r) => r.top)), bottom: Math.max(...rects.map((r) => r.bottom)) };
  let visible = { ...box };
  let ellipsis = false;
  for (let a = el; a; a = a.parentElement) if (getComputedStyle(a).textOverflow === 'ellipsis') ellipsis = true;
  const clips = clipBoxes(el);
  // Inside a scrolling column, a text past its edge is reached by scrolling.
  const scrolled = clips.some((c) => c.scrolls);
  for (const c of clips) {
    if (!ellipsis && (box.left < c.r.left - 0.5 || box.right > c.r.right + 0.5)) {
      issues.push(['cut', name(text)]);
    }
    if (!scrolled && (box.top < c.r.top - 0.5 || box.bottom > c.r.bottom + 0.5)) {
      issues.push(['cut', name(text)]);
    }
    visible = { left: Math.max(visible.left, c.r.left), right: Math.min(visible.right, c.r.right),
                top: Math.max(visible.top, c.r.top), bottom: Math.min(visible.bottom, c.r.bottom) };
  }
  if (visible.right - visible.left < 1 || visible.bottom - visible.top < 1) continue;  // scrolled away
  if (new Set(rects.map((r) => Math.round(r.top))).size > 1) issues.push(['wraps', name(text)]);
  shown.push({ text: name(text), el, box: visible });
}
for (let i = 0; i < shown.length; i++) {
  for (let j = i + 1; j < shown.length; j++) {
    const a = shown[i], b = shown[j];
    if (a.el.contains(b.el) || b.el.contains(a.el)) continue;
    const w = Math.min(a.box.right, b.box.right) - Math.max(a.box.left, b.box.left);
    const h = Math.min(a.box.bottom, b.box.bottom) - Math.max(a.box.top, b.box.top);
    if (w > 1 && h > 1) issues.push(['overlap', a.text + ' / ' + b.text]);
  }
}
for (const input of document.querySelectorAll('input[type=number]')) {
  if (input.scrollWidth > input.clientWidth) issues.push(['cut', input.getAttribute('aria-label') || input.id + '=' + input.value]);
}
return issues;
"""

# Whether the dial's pointer line, from its start to the knob, passes through the angle text.
DIAL_CROSSES_TEXT_JS = r"""
const svg = document.querySelector('svg[aria-label="渐变角度"]');
const line = svg.querySelector('line');
const t = svg.querySelector('text').getBBox();
const p = ['x1', 'y1', 'x2', 'y2'].map((k) => Number(line.getAttribute(k)));
for (let i = 0; i <= 100; i++) {
  const x = p[0] + (p[2] - p[0]) * i / 100, y = p[1] + (p[3] - p[1]) * i / 100;
  if (x > t.x && x < t.x + t.width && y > t.y && y < t.y + t.height) return true;
}
return false;
"""


# The settings panel's scrolling column.
SCROLLER = ("([...document.querySelectorAll('aside *')].find((e) => "
            "/auto|scroll/.test(getComputedStyle(e).overflowY) && e.textContent.includes('处理设置'))"
            " ?? [...document.querySelectorAll('aside')].find((e) => e.textContent.includes('处理设置')))")

# The controls of the settings column that are in view: each one that the scroll hint meets,
# and each enabled one whole in view whose centre is not its own (something lies over it).
COVERED_CONTROLS_JS = r"""
const s = %s;
const view = s.getBoundingClientRect();
const hint = document.querySelector('[data-testid=scroll-hint]');
const h = hint && hint.getBoundingClientRect();
const issues = [];
for (const c of s.querySelectorAll('button, input, [role=slider], [role=switch], [role=combobox]')) {
  const r = c.getBoundingClientRect();
  if (r.width <= 2 || r.height <= 2) continue;
  const top = Math.max(r.top, view.top), bottom = Math.min(r.bottom, view.bottom);
  if (bottom - top < 1) continue;  // scrolled out of view
  const name = (c.getAttribute('aria-label') || c.title || c.textContent.trim() || c.id).slice(0, 30);
  if (h && h.left < r.right && r.left < h.right && h.top < bottom && top < h.bottom) {
    issues.push(['under the hint', name]);
  }
  // A disabled button takes no pointer events, so the point at its centre is its parent's.
  if (!c.disabled && r.top >= view.top - 0.5 && r.bottom <= view.bottom + 0.5) {
    const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (!hit || !c.contains(hit)) issues.push(['centre taken', name, hit ? hit.textContent.trim().slice(0, 30) : null]);
  }
}
return issues;
""" % SCROLLER


def photo(path, size=(96, 64)):
    im = Image.new("RGB", size)
    w, h = size
    im.putdata([(x * 255 // (w - 1), 90, 200) for y in range(h) for x in range(w)])
    im.save(path)
    return path


class LayoutTest(harness.UiTestCase):
    """Fourteen photos, a batch run over them, one shown as still running; the layout is
    audited from the minimum window size up."""

    WEBDRIVER_LOG = "e2e-layout-webdriver.log"
    SIZES = [(1000, 700), (1200, 760), (1400, 900)]

    @classmethod
    def program_env(cls, root):
        harness.install_model(root, ARGS.fixtures / "models" / "valid.onnx")
        pictures = root / "pictures"
        pictures.mkdir()
        cls.photos = [photo(pictures / f"photo_{i:02d}.png") for i in range(14)]
        answers = root / "dialog-answers.json"
        # Where "另存为..." saves the composite.
        cls.saved = root / "saved composite.png"
        answers.write_text(json.dumps({"pick_files": [[str(p) for p in cls.photos]],
                                       "save_file": [str(cls.saved)]}))
        return {"QUORV_TEST_DIALOG_ANSWERS": str(answers)}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            driver = cls.driver
            driver.click(harness.by_text("添加图片"))
            harness.wait_until(lambda: driver.execute(
                "return document.body.innerText.includes('共 14 张图片');"), 20, "14 photos")
            driver.click(harness.by_text("批量处理 (14)"))
            harness.wait_until(lambda: driver.execute(
                "return document.body.innerText.includes('已完成 14/14');"), 120, "the batch")
            # One result stays selected; one more photo is shown as running (the counter
            # "处理中 1 张" and the spinner widen the bars).
            driver.execute("""
                const store = window.__QUORV_E2E__.store;
                const tasks = store.getState().tasks;
                store.getState().selectTask(tasks[0].id);
                store.getState().updateTask(tasks[13].id, {status: 'processing'});
                store.getState().setProcessing(true);""")
        except Exception:
            cls.tearDownClass()
            raise

    def resize(self, width, height):
        self.driver.cmd("POST", "/window/rect", {"width": width, "height": height})
        harness.wait_until(lambda: self.driver.execute(
            "return [innerWidth, innerHeight];") == [width, height], 10, f"{width} x {height}")

    def audit(self):
        # Two frames drawn after the last change (a resize may hold frames back a moment).
        self.driver.run_async("await Promise.race([new Promise((r) => requestAnimationFrame(() => "
                              "requestAnimationFrame(r))), new Promise((r) => setTimeout(r, 1000))]);")
        return self.driver.execute(AUDIT_JS)

    def set_settings(self, fields):
        self.driver.execute("window.__QUORV_E2E__.store.getState().updateSettings(arguments[0]);",
                            fields)

    def hover(self, text):
        button = self.driver.find(f"//button[normalize-space(.)={harness.xpath_literal(text)}]")
        origin = {harness.WebDriver.ELEMENT: button}
        # Moves over the button (more than one event: the tooltip opens on a move over it).
        self.driver.actions({"type": "pointer", "id": "mouse",
                             "parameters": {"pointerType": "mouse"}, "actions": [
                                 {"type": "pointerMove", "origin": origin, "x": -20, "y": 0},
                                 {"type": "pause", "duration": 100},
                                 {"type": "pointerMove", "origin": origin, "x": -10, "y": 0},
                                 {"type": "pause", "duration": 100},
                                 {"type": "pointerMove", "origin": origin, "x": 0, "y": 0}]})

    def test_nothing_wraps_overlaps_or_is_cut(self):
        self.choose("尺寸模板", "自定义")
        self.addCleanup(self.choose, "尺寸模板", "原始尺寸")
        # A side derived through the ratio lock can reach nine digits.
        self.set_settings({"targetWidth": 10000, "targetHeight": 100000000})
        for width, height in self.SIZES:
            with self.subTest(size=(width, height)):
                self.resize(width, height)
                self.driver.execute(f"{SCROLLER}.scrollTo(0, 0);")
                self.assertEqual(self.audit(), [])
                self.screenshot(f"e2e-layout-{width}x{height}")
                for bg in ("gradient", "color", "image"):
                    self.set_settings({"bgType": bg})
                    self.assertEqual(self.audit(), [], bg)
                self.set_settings({"bgType": "transparent"})

    def test_the_tooltips_cover_no_label(self):
        self.resize(1000, 700)
        self.driver.execute(f"{SCROLLER}.scrollTo(0, {SCROLLER}.scrollHeight);")
        for label, tip in (("另存为...", "导出到指定位置"), ("打开所在文件夹", "在文件管理器中打开")):
            with self.subTest(label):
                self.hover(label)
                self.wait_text(tip)
                self.assertEqual(self.audit(), [])
                self.screenshot("e2e-layout-tooltip-" + ("save-as" if tip == "导出到指定位置" else "open"))
                self.driver.keys("\ue00c")  # Escape closes a tooltip
                self.wait_no_text(tip)

    def test_the_dial_line_keeps_off_its_angle_text(self):
        self.set_settings({"bgType": "gradient"})
        dial = self.driver.find("//*[@aria-label='渐变角度']")
        # 0, 90, 180, 270 and 45-degree steps between, through the dial's own keys.
        self.driver.cmd("POST", f"/element/{dial}/click", {})
        for _ in range(8):
            angle = self.driver.attribute(dial, "aria-valuenow")
            self.assertFalse(self.driver.execute(DIAL_CROSSES_TEXT_JS), f"at {angle} degrees")
            steps = [{"type": t, "value": "\ue014"} for _ in range(9) for t in ("keyDown", "keyUp")]
            self.driver.actions({"type": "key", "id": "keyboard", "actions": [
                {"type": "keyDown", "value": "\ue008"}, *steps, {"type": "keyUp", "value": "\ue008"}]})
        self.screenshot("e2e-layout-dial")
        self.set_settings({"bgType": "transparent"})

    def test_a_result_below_the_fold_is_hinted(self):
        # A gradient background's controls push the result's lines below the fold.
        self.set_settings({"bgType": "gradient"})
        self.addCleanup(self.set_settings, {"bgType": "transparent"})
        for width, height in ((1400, 900), (1000, 700)):
            with self.subTest(size=(width, height)):
                self.resize(width, height)
                scroller = SCROLLER
                self.driver.execute(f"{scroller}.scrollTo(0, 0);")
                below = self.driver.execute(f"""
                    const s = {scroller};
                    const lines = [...s.querySelectorAll('p')].find(p => p.textContent === '输出信息:');
                    return lines.getBoundingClientRect().top > s.getBoundingClientRect().bottom;""")
                self.assertTrue(below, "the result's lines fit: nothing to hint")
                hint = self.driver.find(harness.by_text("向下滚动查看更多"))
                self.screenshot(f"e2e-layout-scroll-hint-{width}x{height}")
                self.driver.cmd("POST", f"/element/{hint}/click", {})
                def hint_gone():
                    try:
                        return not self.driver.find_all(harness.by_text("向下滚动查看更多"))
                    except harness.WebDriverError:  # the band re-rendered during the search
                        return False

                harness.wait_until(hint_gone, 10, "the hint to go at the bottom")
                self.wait_text("输出信息:")
                self.assertTrue(self.driver.execute(f"""
                    const s = {scroller};
                    const lines = [...s.querySelectorAll('p')].find(p => p.textContent === '输出信息:');
                    return lines.getBoundingClientRect().bottom <= s.getBoundingClientRect().bottom;"""))

    def frames(self):
        self.driver.run_async("await new Promise((r) => requestAnimationFrame(() => "
                              "requestAnimationFrame(r)));")

    def test_the_hint_covers_no_control_in_view(self):
        # A gradient background's controls make the column scroll by some 250 px at 1400 x 900.
        self.set_settings({"bgType": "gradient"})
        self.addCleanup(self.set_settings, {"bgType": "transparent"})
        for width, height in ((1000, 700), (1400, 900)):
            with self.subTest(size=(width, height)):
                self.resize(width, height)
                end = self.driver.execute(
                    f"const s = {SCROLLER}; return s.scrollHeight - s.clientHeight;")
                self.assertGreater(end, 100, "the column hardly scrolls")
                for top in [*range(0, end, 5), end]:
                    self.driver.execute(f"{SCROLLER}.scrollTo(0, arguments[0]);", top)
                    self.frames()
                    self.assertEqual(self.driver.execute(COVERED_CONTROLS_JS), [],
                                     f"scrolled to {top} of {end}")

        # "另存为..." whole on screen at the column's foot, with the result's lines still below:
        # a real pointer click at its centre saves.
        top = self.driver.execute(f"""
            const s = {SCROLLER};
            const b = [...s.querySelectorAll('button')].find((b) => b.textContent === '另存为...');
            s.scrollTo(0, s.scrollTop + b.getBoundingClientRect().bottom - s.getBoundingClientRect().bottom);
            return s.scrollTop;""")
        self.frames()
        end = self.driver.execute(f"const s = {SCROLLER}; return s.scrollHeight - s.clientHeight;")
        self.assertLess(top, end - 20, "the column is at its end")
        self.wait_text("向下滚动查看更多")
        self.screenshot("e2e-layout-save-as-above-the-hint")
        box = self.driver.execute("""
            const b = [...document.querySelectorAll('aside button')].find(
              (b) => b.textContent === '另存为...');
            const r = b.getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];""")
        _, _, _, wx, wy = harness.mapped_window_of(self.xvfb.display, harness.WM_CLASS)
        point = (wx + int(box[0]), wy + int(box[1]))
        harness.drag_with_pointer(self.xvfb.display, point, point, steps=1)
        harness.wait_until(lambda: self.saved.is_file() and self.saved.stat().st_size > 0, 30,
                           "the composite saved")
        self.assertEqual(self.driver.execute(f"return {SCROLLER}.scrollTop;"), top)
        with Image.open(self.saved) as im:
            self.assertEqual(im.size, (96, 64))


if __name__ == "__main__":
    harness.main(globals(), "program", "fixtures", "artifacts")
