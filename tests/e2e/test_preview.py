"""End-to-end tests of the preview in the real window: with the fixture model (mask = red / 255)
an image is processed, then the view and its composite are read back as pixels, the view is
panned and zoomed with the pointer, and results are exported through the scripted save dialog.

  python3 test_preview.py --program build/bin/quorv-desktop --fixtures tests/fixtures \
      --artifacts build/test-artifacts

Runs and exports go through the settings panel's "开始抠图" and "另存为..."; the settings
themselves are set through the store, as the panel's controls would set them.
"""
import ctypes
import json
import struct
import tempfile
import time
import zlib
from pathlib import Path

import harness

ARGS = None

# The test picture, 400 x 300: three bands of known matte under the fixture model.
W, H = 400, 300
RED = (255, 0, 0)        # mask 1
MID = (128, 0, 200)      # mask 128 / 255
GREEN = (0, 200, 0)      # mask 0
BANDS = ((0, 150, RED), (150, 250, MID), (250, 400, GREEN))


def write_png(path, width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" +
                           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                           chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def resize_window(display, window_id, width, height):
    """Resizes a top-level window as a window manager would (there is none under Xvfb)."""
    x11 = harness._xlib()
    x11.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    try:
        x11.XResizeWindow(dpy, int(window_id, 16), width, height)
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


def band_colour(x, _y):
    for lo, hi, c in BANDS:
        if lo <= x < hi:
            return c
    raise ValueError(x)


class PreviewTest(harness.UiTestCase):
    WEBDRIVER_LOG = "e2e-preview-webdriver.log"

    @classmethod
    def program_env(cls, root):
        harness.install_model(root, ARGS.fixtures / "models" / "valid.onnx")
        cls.work = Path(tempfile.mkdtemp(prefix="preview-", dir=root))
        cls.picture = cls.work / "bands.final.png"
        write_png(cls.picture, W, H, band_colour)
        cls.composite_file = cls.work / "saved_composite.png"
        cls.copy_file = cls.work / "saved_copy.png"
        answers = cls.work / "answers.json"
        answers.write_text(json.dumps({"save_file": [str(cls.composite_file),
                                                     str(cls.copy_file)]}))
        return {"QUORV_TEST_DIALOG_ANSWERS": str(answers)}

    # --- steps a user takes; the page's own controls where it has them ------------------------

    def export_selected(self):
        """The panel's "另存为..." for the selected task; returns the flow's console lines once
        its save has ended."""
        start = self.page("""
          if (!window.__exportLines) {
            window.__exportLines = [];
            const log = console.log;
            console.log = (...a) => { window.__exportLines.push(a.map(String).join(' '));
                                      log.apply(console, a); };
          }
          return window.__exportLines.length;""")
        self.click_text("另存为...")
        return harness.wait_until(lambda: self.page("""
          const lines = window.__exportLines.slice(args[0]);
          const done = lines.some(l => l.startsWith('[export] saved to:') ||
                                       l.startsWith('[export] export_image_dialog result:'));
          return done ? lines : null;""", start), 20, "the export")

    def composite_at(self, mime, points, quality=None):
        return self.page("""
          const p = await decode(store.getState().exportFn(args[0], args[2] ?? undefined));
          return {size: [p.w, p.h], px: args[1].map(([x, y]) => at(p, x, y))};""",
                         mime, points, quality)

    def screenshot(self, name):
        # The screen follows the page a few frames late.
        self.page("await frames(6);")
        time.sleep(0.3)
        return super().screenshot(name)

    def assert_pixel(self, got, want, tol=2, what=""):
        self.assertEqual(len(got), 4)
        for g, w in zip(got, want):
            self.assertLessEqual(abs(g - w), tol, f"{what}: {got} != {want}")

    # --- the tests ----------------------------------------------------------------------------

    def test_1_view_and_composite_show_the_written_preview(self):
        """The preview carries the final alpha: the view neither squares it, nor hides the kept
        background in mode "background", nor misaligns with the margins of a target size."""
        self.add_and_select(self.picture)
        cases = [
            ("foreground", {"mode": "foreground"}, [(75, 150, RED + (255,)),
                                                    (200, 150, MID + (128,)),
                                                    (325, 150, (0, 0, 0, 0))]),
            ("background", {"mode": "background"}, [(75, 150, (0, 0, 0, 0)),
                                                    (200, 150, MID + (127,)),
                                                    (325, 150, GREEN + (255,))]),
            ("margins", {"mode": "foreground", "targetWidth": 400, "targetHeight": 400},
             [(200, 20, (0, 0, 0, 0)), (75, 200, RED + (255,)), (200, 200, MID + (128,)),
              (200, 380, (0, 0, 0, 0))]),
        ]
        view_height = "return document.querySelector('[data-testid=preview-view]').offsetHeight;"
        for name, fields, expected in cases:
            with self.subTest(name):
                self.settings(bgType="transparent", outputFormat="png", **fields)
                height = self.page(view_height)
                result = self.run_selected()
                # The status bar's clean-up button comes with the first result: the view keeps
                # its height (a new height lays the whole window out again and refits the view).
                self.assertEqual(self.page(view_height), height)
                diff = self.page("""
                  const preview = await decode(await readFile(args[0]));
                  const comp = await decode(store.getState().exportFn('image/png'));
                  return [preview.w, preview.h, differences(preview, comp, 3)];""",
                                 result["previewPath"])
                want_h = 400 if name == "margins" else H
                self.assertEqual(diff, [W, want_h, 0], "composite differs from the preview")
                got = self.composite_at("image/png", [[x, y] for x, y, _ in expected])
                for (x, y, want), px in zip(expected, got["px"]):
                    # Colour only where there is some: a transparent pixel has none to compare.
                    self.assert_pixel(px if want[3] else [0, 0, 0, px[3]], want, 5,
                                      f"{name} ({x}, {y})")
                # The view shows the same: the opaque band's colour at its place on screen.
                opaque = [e for e in expected if e[2][3] == 255][0]
                self.assertEqual(self.view_pixel_of_document(opaque[0], opaque[1])[:3],
                                 list(opaque[2][:3]))
                self.settings(targetWidth=None, targetHeight=None)
        self.screenshot("preview-margins-transparent")

    def view_pixel_of_document(self, dx, dy):
        return super().view_pixel_of_document(dx, dy, (W, H))

    def test_2_backgrounds_in_view_and_composite(self):
        self.add_and_select(self.picture)
        self.settings(mode="foreground", bgType="transparent", outputFormat="png",
                      targetWidth=400, targetHeight=400)
        self.run_selected()
        margin, right_margin = [5, 10], [394, 10]

        # A colour at opacity 50: the grid shows under it; it exports at half opacity.
        self.settings(bgType="color", bgColor="#3366cc", bgOpacity=50)
        got = self.composite_at("image/png", [margin])
        self.assert_pixel(got["px"][0], (0x33, 0x66, 0xcc, 128), 4, "colour at 50 %")
        view = self.view_pixel_of_document(*margin)
        self.assertNotEqual(view[:3], [0x33, 0x66, 0xcc], "no grid under a half-opaque colour")
        self.screenshot("preview-colour-50")

        # "白色" is always opaque, whatever opacity the colour had.
        self.settings(bgType="white")
        got = self.composite_at("image/png", [margin])
        self.assert_pixel(got["px"][0], (255, 255, 255, 255), 0, "white")
        self.assertEqual(self.view_pixel_of_document(*margin), [255, 255, 255, 255])

        # A JPEG composite has no transparent pixel (the colour at 50 % over white).
        self.settings(bgType="color", bgColor="#3366cc", bgOpacity=50)
        jpeg = self.page("""
          const url = store.getState().exportFn('image/jpeg', 0.95);
          const p = await decode(url);
          let transparent = 0;
          for (let i = 3; i < p.data.length; i += 4) if (p.data[i] !== 255) transparent++;
          return [url.slice(0, 15), transparent, at(p, 5, 10)];""")
        self.assertEqual(jpeg[0], "data:image/jpeg")
        self.assertEqual(jpeg[1], 0)
        # 0x33 at half opacity over white: 51·128/255 + 255·127/255 = 153.
        self.assert_pixel(jpeg[2], (153, 178, 229, 255), 4, "JPEG flattened onto white")

        # A gradient from red (left) to blue (right) over the document.
        self.settings(bgType="gradient", bgOpacity=100, bgGradient={
            "type": "linear", "x1": 0, "y1": 0, "x2": 1, "y2": 0,
            "colorStops": [{"offset": 0, "color": "#ff0000"}, {"offset": 1, "color": "#0000ff"}]})
        got = self.composite_at("image/png", [[0, 10], [399, 10]])
        self.assert_pixel(got["px"][0], (255, 0, 0, 255), 3, "gradient start")
        self.assert_pixel(got["px"][1], (0, 0, 255, 255), 3, "gradient end")
        self.assertEqual(got["size"], [400, 400])
        self.screenshot("preview-gradient")

        # Hold to compare: the original photo (opaque everywhere) replaces the cut-out.
        button = self.driver.find(harness.by_title("按住查看原图"))
        mouse = {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}}
        self.driver.cmd("POST", "/actions", {"actions": [dict(mouse, actions=[
            {"type": "pointerMove", "origin": {harness.WebDriver.ELEMENT: button}, "x": 0, "y": 0},
            {"type": "pointerDown", "button": 0}])]})
        try:
            # Document point (325, 200) is transparent in the cut-out, green in the original.
            harness.wait_until(lambda: self.view_pixel_of_document(325, 200)[:3] == list(GREEN),
                               5, "the original while comparing")
            self.screenshot("preview-compare")
        finally:
            self.driver.actions(dict(mouse, actions=[{"type": "pointerUp", "button": 0}]))
        harness.wait_until(lambda: self.view_pixel_of_document(325, 200)[:3] != list(GREEN),
                           5, "the cut-out after comparing")

        # "图片" before an image is picked keeps the gradient; the picked image then covers the
        # document (400 x 300 scaled by 4/3 to 533 x 400, centred: red at the left, green at the
        # right).
        self.settings(bgType="image", bgImageUrl=None)
        got = self.composite_at("image/png", [[0, 10], [399, 10]])
        self.assert_pixel(got["px"][0], (255, 0, 0, 255), 3, "gradient kept")
        url = self.page("return window.__QUORV_SHELL__.convertFileSrc(args[0]);", str(self.picture))
        self.settings(bgImageUrl=url)
        harness.wait_until(lambda: self.composite_at("image/png", [[394, 10]])["px"][0] ==
                           list(GREEN) + [255], 5, "the background image")
        self.assertEqual(self.composite_at("image/png", [[5, 10]])["px"][0], list(RED) + [255])
        self.screenshot("preview-image-background")
        self.settings(targetWidth=None, targetHeight=None, bgType="transparent", bgImageUrl=None)

    def test_3_export_composite_and_copy_through_the_save_dialog(self):
        self.add_and_select(self.picture)
        self.settings(mode="foreground", bgType="color", bgColor="#3366cc", bgOpacity=50,
                      outputFormat="png", targetWidth=None, targetHeight=None)
        result = self.run_selected()
        asked = len(self.home.dialog_requests())

        lines = self.export_selected()
        self.assertEqual(lines[0], "[export] bgType= color exportFn= true")
        self.assertEqual(lines[-1], f"[export] saved to: {self.composite_file}")
        # The export composites the written file as the web view decodes it, the view's own
        # composite its copy of the preview: faint edge pixels may differ by a few levels.
        diff = self.page("""
          const saved = await decode(await readFile(args[0]));
          const comp = await decode(store.getState().exportFn('image/png'));
          return [saved.w, saved.h, differences(saved, comp, 3)];""", str(self.composite_file))
        self.assertEqual(diff, [W, H, 0])

        # A transparent background copies the written output byte for byte.
        self.settings(bgType="transparent")
        lines = self.export_selected()
        self.assertEqual(lines[1], "[export] falling back to export_image_dialog "
                                   "(transparent or no engine)")
        self.assertEqual(self.copy_file.read_bytes(), Path(result["outputPath"]).read_bytes())

        # The save dialogs proposed the composite's name in its one format, and the written
        # output's own name in any of the three.
        def save(name, *filters):
            return {"dialog": "save", "title": None, "suggested_name": name, "folder": None,
                    "filters": [{"name": n, "extensions": e} for n, e in filters],
                    "multiple": False, "confirm_overwrite": True}

        self.assertEqual(self.home.dialog_requests()[asked:], [
            save("bands.final_matting.png", ("PNG", ["png"])),
            save(Path(result["outputPath"]).name, ("PNG", ["png"]), ("JPEG", ["jpg", "jpeg"]),
                 ("WebP", ["webp"])),
        ])

    def test_4_pan_and_zoom_with_the_pointer(self):
        self.add_and_select(self.picture)
        self.settings(mode="foreground", bgType="color", bgColor="#000000", bgOpacity=100,
                      targetWidth=None, targetHeight=None)
        self.run_selected()
        box = self.page("""
          const r = viewCanvas().getBoundingClientRect();
          return [r.left, r.top, r.width, r.height];""")
        centre = (int(box[0] + box[2] / 2), int(box[1] + box[3] / 2))
        start_left = self.document_left()
        start_zoom = self.zoom_text()

        _, _, _, wx, wy = harness.mapped_window_of(self.xvfb.display, harness.WM_CLASS)

        def drag(button, dx):
            # Real X pointer events (XTest): WebDriver's synthesised middle button is never
            # released in the page.
            harness.drag_with_pointer(self.xvfb.display, (wx + centre[0], wy + centre[1]),
                                      (wx + centre[0] + dx, wy + centre[1]), steps=10,
                                      pause=0.03, button=button)

        drag(2, 30)  # middle button
        harness.wait_until(lambda: self.document_left() == start_left + 30, 5,
                           "a 30 px pan of the document")
        drag(1, 30)  # left button: nothing
        self.assertEqual(self.document_left(), start_left + 30)

        # One wheel step down over the view zooms out by 0.92 about the pointer.
        left = self.document_left()
        zoom = self.page("""
          const c = viewCanvas(); const r = c.getBoundingClientRect();
          const z = Math.min(2, r.width / 400, r.height / 300);
          return z;""")
        self.driver.actions({"type": "wheel", "id": "wheel", "actions": [
            {"type": "scroll", "origin": "viewport", "x": centre[0], "y": centre[1],
             "deltaX": 0, "deltaY": 120}]})
        want_left = (centre[0] - box[0]) - ((centre[0] - box[0]) - left) * 0.92
        harness.wait_until(lambda: abs(self.document_left() - want_left) <= 1, 5,
                           f"the document's left edge at {want_left:.1f}")
        self.assertEqual(self.zoom_text(), f"{round(zoom * 0.92 * 100)}%")
        self.assertEqual(start_zoom, f"{round(zoom * 100)}%")

        # "重置视图" fits and centres again; "缩小" and "放大" step by 0.8 and 1.25.
        self.click_title("重置视图")
        harness.wait_until(lambda: self.document_left() == start_left, 5, "the centred document")
        self.click_title("缩小")
        harness.wait_until(lambda: self.zoom_text() == f"{round(zoom * 0.8 * 100)}%", 5, "缩小")
        self.click_title("放大")
        harness.wait_until(lambda: self.zoom_text() == f"{round(zoom * 100)}%", 5, "放大")

        # A smaller window refits and centres the document; the pan made before is lost.
        drag(2, 30)
        harness.wait_until(lambda: self.document_left() == start_left + 30, 5, "a pan")
        wid, ww, wh, _, _ = harness.mapped_window_of(self.xvfb.display, harness.WM_CLASS)
        resize_window(self.xvfb.display, wid, ww - 400, wh - 300)
        try:
            def refitted():
                view = self.page("await frames(); const r = viewCanvas().getBoundingClientRect();"
                                 "return [r.width, r.height];")
                z = min(2, view[0] / W, view[1] / H)
                return (view[0] < box[2] and self.zoom_text() == f"{round(z * 100)}%" and
                        abs(self.document_left() - (view[0] - W * z) / 2) <= 1)
            harness.wait_until(refitted, 10, "the view refitted to the smaller window")
        finally:
            resize_window(self.xvfb.display, wid, ww, wh)

    def document_left(self):
        """The view's first drawn column in its middle row: the document's left edge."""
        return self.page("""
          await frames();
          const c = viewCanvas(); const p = viewPixels();
          const ratio = c.width / c.clientWidth;
          const y = Math.floor(p.h / 2);
          for (let x = 0; x < p.w; x++) if (at(p, x, y)[3] > 0) return Math.round(x / ratio);
          return -1;""")


if __name__ == "__main__":
    harness.main(globals(), "program", "fixtures", "artifacts")
