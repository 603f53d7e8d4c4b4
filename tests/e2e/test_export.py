"""End-to-end tests of exporting a composite in the real window: the saved file is of the
format its name says, and it has the written result's full size, drawn from the result itself
rather than from the small preview the view shows.

  python3 test_export.py --program build/bin/quorv-desktop --fixtures tests/fixtures \
      --artifacts build/test-artifacts

The fixture model's mask is the photograph's red channel / 255, so each picture carries its
matte in red and a one-pixel checker in green, a detail that a preview of at most 800 pixels
cannot hold: a composite drawn from the preview shows grey where the file shows the checker.
"""
import json
import struct
import tempfile
import zlib
from pathlib import Path

import harness

ARGS = None
BG = (0x33, 0x66, 0xCC)


def write_banded_png(path, width, height):
    """Red 255 (subject) over the left half, 128 over the next quarter, 0 (background) over
    the rest; green a one-pixel checker; blue 60. Only two distinct rows, so a 12 MP file is
    written in a moment."""
    def row(parity):
        out = bytearray(b"\x00")
        for x in range(width):
            red = 255 if x < width // 2 else 128 if x < width * 3 // 4 else 0
            out += bytes((red, 255 if (x + parity) % 2 else 0, 60))
        return bytes(out)

    pair = row(0) + row(1)
    raw = pair * (height // 2) + (row(0) if height % 2 else b"")

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" +
                           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                           chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


# Page-side: pixels of a file through its local-file URL, one at a time (no 12 MP read-back).
SAMPLES_JS = r"""
async function fileImage(path) {
  const img = new Image();
  img.crossOrigin = 'anonymous';
  img.src = window.__QUORV_SHELL__.convertFileSrc(path);
  await img.decode();
  return img;
}
async function samples(path, points) {
  const img = await fileImage(path);
  const c = document.createElement('canvas');
  c.width = 1; c.height = 1;
  const ctx = c.getContext('2d', {willReadFrequently: true});
  ctx.imageSmoothingEnabled = false;
  const px = points.map(([x, y]) => {
    ctx.clearRect(0, 0, 1, 1);
    ctx.drawImage(img, x, y, 1, 1, 0, 0, 1, 1);
    return Array.from(ctx.getImageData(0, 0, 1, 1).data);
  });
  return {size: [img.naturalWidth, img.naturalHeight], px};
}
"""


def over(fg, bg):
    """`fg` (RGBA) over the opaque colour `bg`."""
    a = fg[3] / 255
    return [round(f * a + b * (1 - a)) for f, b in zip(fg[:3], bg)] + [255]


class ExportTest(harness.UiTestCase):
    WEBDRIVER_LOG = "e2e-export-webdriver.log"

    @classmethod
    def program_env(cls, root):
        harness.install_model(root, ARGS.fixtures / "models" / "valid.onnx")
        cls.work = Path(tempfile.mkdtemp(prefix="export-", dir=root))
        cls.saved = [cls.work / name for name in
                     ("bands_matting.webp", "big_matting.png", "mid_matting.jpg",
                      "mid_bg_matting.jpg")]
        answers = cls.work / "answers.json"
        answers.write_text(json.dumps({"save_file": [str(p) for p in cls.saved]}))
        return {"QUORV_TEST_DIALOG_ANSWERS": str(answers)}

    def export_selected(self, busy_screenshot=None):
        """"另存为..." for the selected task; the flow's console lines once it has ended, among
        them "[button] <text> disabled|enabled" whenever the panel's button changed. With
        `busy_screenshot`, the screen is kept under that name as soon as the button is busy."""
        start = self.page("""
          if (!window.__exportLines) {
            window.__exportLines = [];
            for (const level of ['log', 'warn', 'error']) {
              const f = console[level];
              console[level] = (...a) => { window.__exportLines.push(a.map(String).join(' '));
                                           f.apply(console, a); };
            }
            const button = () => [...document.querySelectorAll('button')].find(
              b => /^(另存为|正在导出)/.test(b.textContent.trim()));
            let last = '';
            new MutationObserver(() => {
              const b = button();
              const state = b ? `[button] ${b.textContent.trim()} ${b.disabled ? 'disabled' : 'enabled'}` : '';
              if (state !== last) window.__exportLines.push(state);
              last = state;
            }).observe(document.body, {subtree: true, childList: true, characterData: true,
                                       attributes: true});
          }
          return window.__exportLines.length;""")
        self.click_text("另存为...")
        if busy_screenshot:
            # As soon as the page has drawn the busy button: the export may take a second only.
            self.page("""
              while (!window.__exportLines.slice(args[0]).includes('[button] 正在导出... disabled'))
                await new Promise(r => setTimeout(r, 5));
              await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));""",
                      start)
            self.ARGS.artifacts.mkdir(parents=True, exist_ok=True)
            harness.screenshot_root(self.xvfb.display, self.ARGS.artifacts / f"{busy_screenshot}.png")
        return harness.wait_until(lambda: self.page("""
          const lines = window.__exportLines.slice(args[0]);
          const i = lines.findIndex(l => /^\\[export\\] (saved to:|failed:)/.test(l));
          return i >= 0 && lines.slice(i).some(l => l.startsWith('[button] ')) ? lines : null;""",
                                                    start), 120, "the export")

    def assert_busy_until_written(self, lines):
        """The panel's button was busy from the click until the export had ended, and only
        then took its own name back."""
        ended = next(i for i, l in enumerate(lines) if l.startswith("[export] saved to:"))
        states = [(i, l) for i, l in enumerate(lines) if l.startswith("[button] ")]
        self.assertEqual(states[0][1], "[button] 正在导出... disabled", lines)
        self.assertLess(states[0][0], ended, lines)
        self.assertEqual([l for i, l in states if i < ended], ["[button] 正在导出... disabled"], lines)
        self.assertEqual([l for i, l in states if i > ended], ["[button] 另存为... enabled"], lines)

    def samples(self, path, points):
        return self.page(SAMPLES_JS + "return await samples(args[0], args[1]);", str(path), points)

    def assert_near(self, got, want, tol, what):
        self.assertEqual(len(got), len(want), what)
        for g, w in zip(got, want):
            self.assertLessEqual(abs(g - w), tol, f"{what}: {got} != {want}")

    def test_1_webp_export_writes_webp(self):
        picture = self.work / "bands.png"
        write_banded_png(picture, 400, 300)
        self.add_and_select(picture)
        self.settings(mode="foreground", outputFormat="webp", bgType="color", bgColor="#3366cc",
                      bgOpacity=100, targetWidth=None, targetHeight=None)
        self.run_selected()
        lines = self.export_selected()
        self.assertIn(f"[export] saved to: {self.saved[0]}", lines)
        self.assert_busy_until_written(lines)
        head = self.saved[0].read_bytes()[:12]
        self.assertEqual((head[:4], head[8:]), (b"RIFF", b"WEBP"))
        # Lossless: every pixel is the composite's (within the rounding of decoding a written
        # file whose partial alpha the view drew from the PNG preview), the 1-px checker too.
        diff = self.page(SAMPLES_JS + """
          const img = await fileImage(args[0]);
          const c = document.createElement('canvas');
          c.width = img.naturalWidth; c.height = img.naturalHeight;
          const ctx = c.getContext('2d', {willReadFrequently: true});
          ctx.drawImage(img, 0, 0);
          const saved = {w: c.width, h: c.height, data: ctx.getImageData(0, 0, c.width, c.height).data};
          const comp = await decode(store.getState().exportFn('image/png'));
          return [saved.w, saved.h, differences(saved, comp, 2)];""", str(self.saved[0]))
        self.assertEqual(diff, [400, 300, 0])

    def test_2_a_12_mp_png_result_exports_at_its_own_size(self):
        picture = self.work / "big.png"
        write_banded_png(picture, 4000, 3000)
        self.add_and_select(picture)
        self.settings(mode="foreground", outputFormat="png", bgType="color", bgColor="#3366cc",
                      bgOpacity=100, targetWidth=None, targetHeight=None)
        result = self.run_selected()
        self.assertEqual([result["width"], result["height"]], [4000, 3000])
        self.screenshot("export-12mp-view")
        lines = self.export_selected(busy_screenshot="export-12mp-busy")
        self.assertIn(f"[export] saved to: {self.saved[1]}", lines)
        self.assert_busy_until_written(lines)
        self.assertTrue(self.saved[1].is_file())

        points = [[100, 100], [101, 100], [2500, 1500], [2501, 1500], [3900, 2900], [0, 0]]
        written = self.samples(result["outputPath"], points)
        saved = self.samples(self.saved[1], points)
        self.assertEqual(saved["size"], [4000, 3000])
        for (x, y), fg, got in zip(points, written["px"], saved["px"]):
            self.assert_near(got, over(fg, BG), 3, f"({x}, {y}) over the colour")
        # The subject keeps its one-pixel checker and the background band is the colour.
        self.assertGreater(abs(saved["px"][0][1] - saved["px"][1][1]), 200)
        self.assert_near(saved["px"][4], list(BG) + [255], 1, "background band")

    def test_3_jpeg_result_rebuilds_the_cut_out_where_the_run_fitted_it(self):
        # 2000 x 1500 into a 2000 x 2000 target: placed 1:1 at (0, 250), margins above and
        # below. The written JPEG has no alpha; the cut-out comes from the photograph and mask.
        picture = self.work / "mid.png"
        write_banded_png(picture, 2000, 1500)
        cases = [
            ("foreground", self.saved[2], {"subject": "checker", "background": "colour"}),
            ("background", self.saved[3], {"subject": "colour", "background": "checker"}),
        ]
        self.add_and_select(picture)
        for mode, target, expect in cases:
            with self.subTest(mode):
                self.settings(mode=mode, outputFormat="jpg", bgType="color", bgColor="#3366cc",
                              bgOpacity=100, targetWidth=2000, targetHeight=2000,
                              maintainAspectRatio=True)
                result = self.run_selected()
                self.assertEqual([result["width"], result["height"]], [2000, 2000])
                lines = self.export_selected()
                self.assertIn(f"[export] saved to: {target}", lines)
                self.assert_busy_until_written(lines)
                # Document points: margin, two subject pixels, two background-band pixels.
                got = self.samples(target, [[1000, 100], [400, 1000], [401, 1000],
                                            [1800, 1000], [1801, 1000], [1000, 1900]])
                self.assertEqual(got["size"], [2000, 2000])
                px = got["px"]
                self.assert_near(px[0], list(BG) + [255], 8, "top margin")
                self.assert_near(px[5], list(BG) + [255], 8, "bottom margin")
                for band, pair in (("subject", px[1:3]), ("background", px[3:5])):
                    if expect[band] == "colour":
                        for p in pair:
                            self.assert_near(p, list(BG) + [255], 8, f"{mode} {band}")
                    else:
                        self.assertGreater(abs(pair[0][1] - pair[1][1]), 100,
                                           f"{mode} {band} keeps the checker: {pair}")
        self.screenshot("export-jpeg-target")


if __name__ == "__main__":
    harness.main(globals(), "program", "fixtures", "artifacts")
