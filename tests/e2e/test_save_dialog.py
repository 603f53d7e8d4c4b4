"""End-to-end test of the save dialogs: the real program under Xvfb, driven through
WebKitWebDriver, with the save dialog's answers scripted by QUORV_TEST_DIALOG_ANSWERS.
Run by CTest as:

  python3 test_save_dialog.py --program build/bin/quorv-desktop --dist ui/dist \
      --artifacts build/test-artifacts
"""
import base64
import json

import harness
from harness import PageRejection

ARGS = None


class SaveDialogTest(harness.ProgramTestCase):
    """One program instance; the scripted save answers are taken in the order listed."""

    WEBDRIVER_LOG = "e2e-save-dialog-webdriver.log"

    @classmethod
    def program_env(cls, root):
        cls.saved = root / "导出 结果.png"
        cls.copied = root / "copy of result.webp"
        cls.answers = root / "dialog-answers.json"
        cls.composite = root / "composite.png"
        cls.answers.write_text(json.dumps({"save_file": [str(cls.saved), None, str(cls.copied),
                                                         str(cls.composite)]}))
        return {"QUORV_TEST_DIALOG_ANSWERS": str(cls.answers)}

    def test_save_cancel_and_export_through_the_bridge(self):
        # A PNG rendered by the page itself, as the export flow renders its composite.
        out = self.driver.run_async("""
            const c = document.createElement('canvas');
            c.width = 3; c.height = 2;
            const g = c.getContext('2d');
            g.fillStyle = '#ff8000'; g.fillRect(0, 0, 3, 2);
            const url = c.toDataURL('image/png');
            const reply = await window.__QUORV_SHELL__.invoke(
                'save_data_url', {dataUrl: url, suggestedName: 'photo_matting.png'});
            return {url, reply};""")
        prefix = "data:image/png;base64,"
        self.assertTrue(out["url"].startswith(prefix), out["url"][:40])
        expected = base64.b64decode(out["url"][len(prefix):], validate=True)
        self.assertEqual(out["reply"], str(self.saved))
        self.assertEqual(self.saved.read_bytes(), expected)
        self.assertEqual(expected[:8], b"\x89PNG\r\n\x1a\n")

        # The second scripted answer cancels.
        with self.assertRaises(PageRejection) as caught:
            self.invoke("save_data_url", {"dataUrl": "data:image/webp;base64,UklGRg==",
                                          "suggestedName": "x.webp"})
        self.assertEqual(str(caught.exception), "No path selected")

        # The third copies the saved file byte for byte, whatever the chosen extension.
        reply = self.invoke("export_image_dialog", {"sourcePath": str(self.saved)})
        self.assertEqual(reply, str(self.copied))
        self.assertEqual(self.copied.read_bytes(), expected)
        self.assertEqual(sorted(p.name for p in self.home.root.iterdir() if p.is_file()),
                         sorted(["dialog-answers.json", self.saved.name, self.copied.name]))

        # The trace lines reach the program's standard output, which the driver logs.
        url, b64 = out["url"], out["url"][len(prefix):]
        saved = f'Some(Path("{self.saved}"))'
        copied = f'Some(Path("{self.copied}"))'
        lines = [line for line in self.log_path.read_text(errors="replace").splitlines()
                 if line.startswith(("[save_data_url] ", "[export_image_dialog] "))]
        self.assertEqual(lines, [
            f"[save_data_url] called, data_url len={len(url)}, suggested_name=photo_matting.png",
            f"[save_data_url] data_url prefix: {url[:80]}",
            f"[save_data_url] mime_type=image/png, b64_len={len(b64)}",
            f"[save_data_url] decoded {len(expected)} bytes",
            "[save_data_url] opening save dialog with filter PNG",
            "[save_data_url] awaiting dialog result...",
            f"[save_data_url] dialog callback received path: {saved}",
            f"[save_data_url] dialog result: {saved}",
            f"[save_data_url] written to {self.saved}",
            "[save_data_url] called, data_url len=31, suggested_name=x.webp",
            "[save_data_url] data_url prefix: data:image/webp;base64,UklGRg==",
            "[save_data_url] mime_type=image/webp, b64_len=8",
            "[save_data_url] decoded 4 bytes",
            "[save_data_url] opening save dialog with filter WebP",
            "[save_data_url] awaiting dialog result...",
            "[save_data_url] dialog callback received path: None",
            "[save_data_url] dialog result: None",
            f"[export_image_dialog] called, source_path={self.saved}",
            "[export_image_dialog] opening save dialog...",
            "[export_image_dialog] awaiting dialog result...",
            f"[export_image_dialog] dialog callback received path: {copied}",
            f"[export_image_dialog] dialog result: {copied}",
        ])

        # Each dialog was asked for what a user's would be: the name and filters the command
        # proposes, the toolkit's own title and folder, and a question before replacing a file.
        png = {"name": "PNG", "extensions": ["png"]}
        jpeg = {"name": "JPEG", "extensions": ["jpg", "jpeg"]}
        webp = {"name": "WebP", "extensions": ["webp"]}

        def save(name, filters):
            return {"dialog": "save", "title": None, "suggested_name": name, "folder": None,
                    "filters": filters, "multiple": False, "confirm_overwrite": True}

        self.assertEqual(self.home.dialog_requests(), [
            save("photo_matting.png", [png]),
            save("x.webp", [webp]),
            save(self.saved.name, [png, jpeg, webp]),
        ])

    def test_save_composite_takes_the_samples_staged_as_bytes(self):
        # Runs after the test above (its answers come first). The samples are the bytes a view
        # shows, inside a larger buffer: only the viewed bytes cross.
        out = self.driver.run_async("""
            const px = new Uint8Array(4 + 3 * 2 * 4 + 4).fill(9);
            const samples = px.subarray(4, 4 + 24);
            for (let i = 0; i < 6; i++) samples.set([40 * i, 250 - 30 * i, 90 + i, i < 3 ? 255 : 128], i * 4);
            const shell = window.__QUORV_SHELL__;
            const stage = async () => {
              const r = await fetch('quorv://localhost/.stage', {method: 'POST', body: samples});
              return r.ok ? await r.text() : 'refused ' + r.status;
            };
            const call = {suggestedName: 'c.png', format: 'png', width: 3, height: 2};
            const refusals = [];
            const refused = async (a) => {
              try { await shell.invoke('save_composite', a); refusals.push('saved'); }
              catch (e) { refusals.push(String(e)); }
            };
            const wrong = await stage();
            await refused({...call, width: 4, samples: wrong});
            await refused({...call, samples: wrong});  // taken by the call before
            const replaced = await stage();
            const token = await stage();
            await refused({...call, samples: replaced});
            const reply = await shell.invoke('save_composite', {...call, samples: token});
            const img = new Image();
            img.crossOrigin = 'anonymous';
            img.src = shell.convertFileSrc(reply);
            await img.decode();
            const c = document.createElement('canvas');
            c.width = img.naturalWidth; c.height = img.naturalHeight;
            const g = c.getContext('2d', {willReadFrequently: true});
            g.drawImage(img, 0, 0);
            return {reply, refusals, tokens: [wrong, replaced, token], size: [c.width, c.height],
                    read: Array.from(g.getImageData(0, 0, c.width, c.height).data),
                    sent: Array.from(samples)};""")
        wrong, replaced, _ = out["tokens"]
        self.assertEqual(out["refusals"], [
            "The composite's samples (24 bytes) do not match its size 4 x 2",
            f"No composite samples are staged under {wrong}",
            f"No composite samples are staged under {replaced}",
        ])
        self.assertEqual(out["reply"], str(self.composite))
        self.assertEqual(self.composite.read_bytes()[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(out["size"], [3, 2])
        # The opaque row exactly; the half-transparent one within the canvas's premultiplying.
        for i, (got, sent) in enumerate(zip(out["read"], out["sent"])):
            self.assertLessEqual(abs(got - sent), 0 if i < 12 else 2, (i, out["read"], out["sent"]))


if __name__ == "__main__":
    harness.main(globals(), "program", "dist", "artifacts")
