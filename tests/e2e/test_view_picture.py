"""End-to-end tests of the view of large and refused pictures in the real window: the view
shows a 48-megapixel photo through the shell's fitted copy, laid out at the photo's whole
size; transparency survives the copy; a file no decoder accepts (a sparse terabyte, which
could never be read whole) fails its view and its run with the decoder's text.

  python3 test_view_picture.py --program build/bin/quorv-desktop --fixtures tests/fixtures \
      --artifacts build/test-artifacts
"""
import tempfile
from pathlib import Path

from PIL import Image

import harness

ARGS = None

# The page's fetch of a fitted copy: status, type, the whole size it reports, the size of the
# picture it holds and the decoder's text of a refusal.
FETCH_FITTED = """
  const url = window.__QUORV_SHELL__.convertFileSrc(args[0]) + '?fit=' + args[1];
  const r = await fetch(url, {cache: 'no-store'});
  const blob = await r.blob();
  let natural = null;
  if (r.ok) {
    const img = new Image();
    img.src = URL.createObjectURL(blob);
    await img.decode();
    natural = [img.naturalWidth, img.naturalHeight];
  }
  return {status: r.status, type: r.headers.get('Content-Type'),
          whole: [r.headers.get('X-Picture-Width'), r.headers.get('X-Picture-Height')],
          natural, text: r.ok ? '' : await blob.text()};"""


def sparse_zeros(path, size):
    with open(path, "wb") as f:
        f.truncate(size)
    return path


class ViewPictureTest(harness.UiTestCase):
    WEBDRIVER_LOG = "e2e-view-picture-webdriver.log"

    @classmethod
    def program_env(cls, root):
        harness.install_model(root, ARGS.fixtures / "models" / "valid.onnx")
        cls.work = Path(tempfile.mkdtemp(prefix="view-", dir=root))
        # 8000 x 6000: red on the left half, blue on the right, a green band at the bottom.
        cls.photo = cls.work / "big.jpg"
        im = Image.new("RGB", (8000, 6000), (220, 30, 30))
        im.paste((30, 30, 220), (4000, 0, 8000, 6000))
        im.paste((30, 200, 30), (0, 5000, 8000, 6000))
        im.save(cls.photo, quality=90)
        # 3000 x 2000 with alpha: the left half fully transparent, the right opaque yellow.
        cls.cutout = cls.work / "cutout.png"
        cut = Image.new("RGBA", (3000, 2000), (0, 0, 0, 0))
        cut.paste((240, 220, 0, 255), (1500, 0, 3000, 2000))
        cut.save(cls.cutout, compress_level=1)
        # A sparse terabyte of zeros: read whole, it would never finish.
        cls.junk = sparse_zeros(cls.work / "zeros.png", 1 << 40)
        return {}

    def fetch_fitted(self, path, side=2048):
        return self.page(FETCH_FITTED, str(path), side)

    def view_pixel(self, dx, dy, size):
        return self.view_pixel_of_document(dx, dy, size)

    def assert_colour(self, got, want, tol=40, what=""):
        for g, w in zip(got[:3], want):
            self.assertLessEqual(abs(g - w), tol, f"{what}: {got} != {want}")

    def test_1_large_photo_is_shown_from_a_fitted_copy_at_its_whole_size(self):
        answer = self.fetch_fitted(self.photo)
        self.assertEqual(answer["status"], 200)
        self.assertEqual(answer["type"], "image/jpeg")
        self.assertEqual(answer["whole"], ["8000", "6000"])
        self.assertEqual(answer["natural"], [2048, 1536])

        self.add_and_select(self.photo)
        # The document is the photo's whole size: the fitted zoom is that of 8000 x 6000.
        fit = self.page("""
          const c = viewCanvas();
          return Math.round(100 * Math.min(c.clientWidth / 8000, c.clientHeight / 6000));""")
        self.assertEqual(self.zoom_text(), f"{fit}%")
        for (x, y), colour, what in [((2000, 2500), (220, 30, 30), "left"),
                                     ((6000, 2500), (30, 30, 220), "right"),
                                     ((4000, 5600), (30, 200, 30), "bottom")]:
            self.assert_colour(self.view_pixel(x, y, (8000, 6000)), colour, what=what)
        self.screenshot("view-picture-48mp")

    def test_2_transparency_survives_the_copy(self):
        answer = self.fetch_fitted(self.cutout)
        self.assertEqual((answer["status"], answer["type"]), (200, "image/png"))
        self.assertEqual(answer["whole"], ["3000", "2000"])
        self.assertEqual(answer["natural"], [2048, 1365])

        self.add_and_select(self.cutout)
        self.assert_colour(self.view_pixel(2250, 1000, (3000, 2000)), (240, 220, 0), 8, "opaque")
        clear = self.view_pixel(750, 1000, (3000, 2000))
        self.assertGreater(abs(clear[0] - 240) + abs(clear[1] - 220) + abs(clear[2]), 60,
                           f"the transparent half shows the picture's colour: {clear}")
        self.screenshot("view-picture-alpha")

    def test_3_junk_file_fails_its_view_and_its_run_with_the_decoders_text(self):
        answer = self.fetch_fitted(self.junk)
        self.assertEqual(answer["status"], 415)
        self.assertTrue(answer["text"].startswith("Failed to decode image:"), answer["text"])

        self.page("""
          window.__viewWarnings = [];
          const warn = console.warn;
          console.warn = (...a) => { window.__viewWarnings.push(a.map(String).join(' '));
                                     warn.apply(console, a); };
          window.__QUORV_SHELL__.deliver('file-drop', {paths: [args[0]], position: {x: 0, y: 0}});
          for (let i = 0; i < 100 && !store.getState().tasks.some(t => t.filePath === args[0]); i++)
            await new Promise(r => setTimeout(r, 20));
          store.getState().selectTask(store.getState().tasks.find(t => t.filePath === args[0]).id);
          """, str(self.junk))
        harness.wait_until(lambda: self.page(
            "return window.__viewWarnings.find(l => l.startsWith('[PreviewCanvas]')) ?? null;"),
            10, "the view's failure")
        warning = self.page(
            "return window.__viewWarnings.find(l => l.startsWith('[PreviewCanvas]'));")
        self.assertIn("415", warning)
        self.assertIn("Failed to decode image:", warning)
        self.assertFalse(self.page("return store.getState().exportFn !== null;"))

        # The window still draws, and a run fails with the decoder's text.
        self.page("await frames(2);")
        self.click_text("开始抠图")
        self.wait_text("错误: Failed to decode image:", 30)
        self.screenshot("view-picture-junk")


if __name__ == "__main__":
    harness.main(globals(), "program", "fixtures", "artifacts")
