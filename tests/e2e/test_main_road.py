"""End-to-end test of the main road in the real window: the page loads a model, asks for a
thumbnail and mattes a photo through the bridge, and the files land in Downloads.

  python3 test_main_road.py --program build/bin/quorv-desktop --fixtures tests/fixtures \
      --artifacts build/test-artifacts
"""
import base64
import json
import struct
from pathlib import Path

import harness
from harness import PageRejection

ARGS = None


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", data[:8]
    return struct.unpack(">II", data[16:24])


class MainRoadTest(harness.ProgramTestCase):
    WEBDRIVER_LOG = "e2e-main-road-webdriver.log"

    def test_load_model_thumbnail_and_process(self):
        models = ARGS.fixtures / "models"
        photo = ARGS.fixtures / "images" / "orient_6.jpg"  # stored 32x48, shown 48x32

        status = self.invoke("check_model")
        self.assertEqual(status["exists"], False)
        self.assertTrue(status["path"].endswith("/com.quorv.studio/models/model.onnx"),
                        status["path"])
        self.assertEqual(len(self.invoke("get_model_sources")), 3)

        with self.assertRaises(PageRejection) as missing:
            self.invoke("init_model", {"modelPath": status["path"], "provider": "coreml"})
        self.assertEqual(str(missing.exception), "模型文件不存在: " + json.dumps(status["path"]))
        self.assertIsNone(self.invoke("init_model", {"modelPath": str(models / "valid.onnx"),
                                                     "provider": "coreml"}))
        self.assertIs(self.invoke("is_model_loaded"), True)

        thumb = self.invoke("generate_thumbnail", {"params": {"path": str(photo),
                                                              "max_size": 120}})
        prefix = "data:image/png;base64,"
        self.assertTrue(thumb.startswith(prefix))
        self.assertEqual(png_size(base64.b64decode(thumb[len(prefix):])), (120, 80))

        settings = {"mode": "foreground", "outputFormat": "png", "quality": 95,
                    "bgType": "transparent", "bgColor": "#ffffff", "bgOpacity": 100,
                    "maintainAspectRatio": True,
                    "bgGradient": {"type": "linear", "colorStops": []}}
        result = self.invoke("process_image", {"params": {"filePath": str(photo),
                                                          "settings": settings}})
        out_dir = Path(self.home.dirs["HOME"]) / "Downloads" / "quorv_output"
        self.assertEqual(result["outputPath"], str(out_dir / "orient_6_matting.png"))
        self.assertEqual(result["previewPath"], str(out_dir / "orient_6_preview.png"))
        self.assertEqual((result["width"], result["height"], result["format"]), (48, 32, "png"))
        written = Path(result["outputPath"]).read_bytes()
        self.assertEqual(result["fileSize"], len(written))
        self.assertEqual(png_size(written), (48, 32))
        self.assertTrue(Path(result["previewPath"]).is_file())
        self.assertTrue(result["maskDataUrl"].startswith(prefix))

        with self.assertRaises(PageRejection) as bad:
            self.invoke("process_image", {"params": {"filePath": str(photo)}})
        self.assertEqual(str(bad.exception),
                         "invalid args `params` for command `process_image`: "
                         "missing field `settings`")


if __name__ == "__main__":
    harness.main(globals(), "program", "fixtures", "artifacts")
