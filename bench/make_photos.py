#!/usr/bin/python3
"""Makes the benchmarks' real photographs, reproducibly, into a folder (default
build/bench-data):

  photo_real.jpg         a portrait (a face) upscaled to 4000 x 3000 (Lanczos), JPEG quality 92:
                         natural texture at the size of a 12 MP camera picture
  photo_cat.jpg          fur, the same way
  photo_coffee.jpg       a product shot (a cup and saucer on a table), the same way
  photo_rocket.jpg       a landscape at dusk (sky, towers, lights), the same way
  photo_flat.png         a flat graphic on a plain white background, the same way but kept as
                         PNG, as a screenshot would be
  cutout_real.png        the portrait at its own size as a cut-out (RGBA)
  cutout_real_12mp.png   photo_real.jpg as a cut-out, and cutout_cat_12mp.png,
                         cutout_coffee_12mp.png, cutout_rocket_12mp.png, cutout_flat_12mp.png
                         of the other photographs
  cutout_synthetic.png   the synthetic picture of the other benchmarks as a cut-out
  matte.onnx             a stand-in network in the program's tensor contract whose mask is the
                         cut-outs' ellipse whatever the picture (a Slice of the input times 0,
                         plus the ellipse), so that process_image writes a cut-out like a
                         matte's: opaque subject, soft edge, transparent surroundings

The photographs come from Debian's python3-skimage package (scikit-image's sample data),
which is downloaded (not installed) with apt-get: "astronaut" (Eileen Collins, NASA; public
domain), "chelsea" (CC0, Stefan van der Walt), "coffee" (CC0, Rachel Michetti), "rocket"
(SpaceX, public domain) and scikit-image's logo drawn over white. A cut-out's alpha is a
soft-edged ellipse, as a matte's would be; the colour under its transparent pixels is kept.

Run: bench/make_photos.py [FOLDER]
"""
import glob
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

W, H = 4000, 3000
PACKAGE = "python3-skimage"
DATA = "usr/lib/python3/dist-packages/skimage/data/"
# 12 MP photograph -> the package's file it is made from.
PHOTOS = {"photo_real.jpg": "astronaut.png", "photo_cat.jpg": "chelsea.png",
          "photo_coffee.jpg": "coffee.png", "photo_rocket.jpg": "rocket.jpg",
          "photo_flat.png": "logo.png"}
# The cut-out of each 12 MP photograph.
CUTOUTS_12MP = {"photo_real.jpg": "cutout_real_12mp.png", "photo_cat.jpg": "cutout_cat_12mp.png",
                "photo_coffee.jpg": "cutout_coffee_12mp.png",
                "photo_rocket.jpg": "cutout_rocket_12mp.png",
                "photo_flat.png": "cutout_flat_12mp.png"}


def originals(folder):
    """{package file: path} of the package's pictures, cached in `folder`."""
    paths = {name: os.path.join(folder, name) for name in PHOTOS.values()}
    if all(os.path.exists(p) for p in paths.values()):
        return paths
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o777)  # apt's download user writes there
        subprocess.run(["apt-get", "download", PACKAGE], cwd=tmp, check=True,
                       stdout=subprocess.DEVNULL)
        deb = glob.glob(os.path.join(tmp, PACKAGE + "_*.deb"))[0]
        subprocess.run(["dpkg-deb", "-x", deb, os.path.join(tmp, "root")], check=True)
        for name, path in paths.items():
            os.replace(os.path.join(tmp, "root", DATA, name), path)
    return paths


def as_rgb(path):
    """The picture as RGB; one with transparency is drawn over white."""
    im = Image.open(path)
    if im.mode in ("RGBA", "LA", "P"):
        im = im.convert("RGBA")
        white = Image.new("RGBA", im.size, (255, 255, 255, 255))
        return Image.alpha_composite(white, im).convert("RGB")
    return im.convert("RGB")


def to_camera_size(src):
    """The centre at 4:3 (a picture taller than that is padded with white at the sides), then
    up to the camera size."""
    sw, sh = src.size
    if sw * 3 < sh * 4:
        canvas = Image.new("RGB", (sh * 4 // 3, sh), (255, 255, 255))
        canvas.paste(src, ((canvas.width - sw) // 2, 0))
        src, (sw, sh) = canvas, canvas.size
    cw, ch = min(sw, sh * 4 // 3), min(sh, sw * 3 // 4)
    left, top = (sw - cw) // 2, (sh - ch) // 2
    return src.crop((left, top, left + cw, top + ch)).resize((W, H), Image.LANCZOS)


def synthetic_rgb():
    """(x * 7 + y * 13 + c * 85 + (x * y >> 6)) mod 256, as in the other benchmarks."""
    y, x = np.mgrid[0:H, 0:W].astype(np.int64)
    planes = [(x * 7 + y * 13 + c * 85 + ((x * y) >> 6)) & 255 for c in range(3)]
    return Image.fromarray(np.stack(planes, axis=-1).astype(np.uint8), "RGB")


def ellipse(w, h):
    """The soft-edged ellipse of the cut-outs, 0..1, as float64 h x w."""
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    d = np.hypot((x / w - 0.5) / 0.35, (y / h - 0.5) / 0.45)
    return np.clip((1.0 - d) * 40.0, 0.0, 1.0)


def cutout(rgb):
    """rgb with a soft-edged elliptical alpha."""
    w, h = rgb.size
    alpha = (ellipse(w, h) * 255.0).astype(np.uint8)
    out = rgb.convert("RGB").copy()
    out.putalpha(Image.fromarray(alpha, "L"))
    return out


def matte_model(path):
    """The stand-in network whose mask is the ellipse at 1024 x 1024 (see the top)."""
    import onnx
    from onnx import TensorProto, helper, numpy_helper

    side = 1024
    plane = ellipse(side, side).astype(np.float32).reshape(1, 1, side, side)
    inits = [numpy_helper.from_array(plane, "ellipse"),
             numpy_helper.from_array(np.array([0], np.int64), "starts"),
             numpy_helper.from_array(np.array([1], np.int64), "ends"),
             numpy_helper.from_array(np.array([1], np.int64), "axes"),
             numpy_helper.from_array(np.array(0.0, np.float32), "zero")]
    nodes = [helper.make_node("Slice", ["input_image", "starts", "ends", "axes"], ["red"]),
             helper.make_node("Mul", ["red", "zero"], ["nothing"]),
             helper.make_node("Add", ["nothing", "ellipse"], ["output_image"])]
    graph = helper.make_graph(
        nodes, "matte",
        [helper.make_tensor_value_info("input_image", TensorProto.FLOAT, [1, 3, side, side])],
        [helper.make_tensor_value_info("output_image", TensorProto.FLOAT, [1, 1, side, side])],
        inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 8
    onnx.save(model, path + ".part")
    os.replace(path + ".part", path)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build/bench-data"
    os.makedirs(folder, exist_ok=True)
    names = [*PHOTOS, *CUTOUTS_12MP.values(), "cutout_real.png", "cutout_synthetic.png",
             "matte.onnx"]
    targets = {name: os.path.join(folder, name) for name in names}
    if all(os.path.exists(p) for p in targets.values()):
        return 0
    sources = originals(folder)

    def save(im, name, *args, **kwargs):
        im.save(targets[name] + ".part", *args, **kwargs)
        os.replace(targets[name] + ".part", targets[name])

    for name, source in PHOTOS.items():
        big = to_camera_size(as_rgb(sources[source]))
        if name.endswith(".png"):
            save(big, name, "PNG", compress_level=1)
        else:
            save(big, name, "JPEG", quality=92)
        save(cutout(Image.open(targets[name])), CUTOUTS_12MP[name], "PNG", compress_level=1)
    save(cutout(as_rgb(sources["astronaut.png"])), "cutout_real.png", "PNG", compress_level=1)
    save(cutout(synthetic_rgb()), "cutout_synthetic.png", "PNG", compress_level=1)
    matte_model(targets["matte.onnx"])
    print(f"photos in {folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
