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
  cutout_native_*.png    cut-outs of real photographs at their own size, none resampled:
                         chelsea 451 x 300, coffee 600 x 400, rocket 640 x 427,
                         motorcycle_left 741 x 500 (scikit-image's), and three camera pictures:
                         storm 1920 x 1280, wood 2560 x 1920 (a 5 MP camera's full frame) and
                         ladybird 2560 x 1600; the face at 512 x 512 is cutout_real.png
  cutout_mosaic_12mp.png 4000 x 3000 of four camera pictures side by side, each a 2000 x 1500
                         crop at its own resolution (wood, ladybird, two wings, yellow flower)
  cutout_mosaic_24mp.png 7680 x 3200 of six whole 2560 x 1600 camera pictures (aqua, garden,
                         ladybird, two wings, yellow flower, the centre of wood): a camera's own
                         detail at 24 MP, where the 12 MP photographs above are upscaled and
                         smoother than a camera's
  matte.onnx             a stand-in network in the program's tensor contract whose mask is the
                         cut-outs' ellipse whatever the picture (a Slice of the input times 0,
                         plus the ellipse), so that process_image writes a cut-out like a
                         matte's: opaque subject, soft edge, transparent surroundings

The photographs come from Debian's python3-skimage package (scikit-image's sample data),
which is downloaded (not installed) with apt-get: "astronaut" (Eileen Collins, NASA; public
domain), "chelsea" (CC0, Stefan van der Walt), "coffee" (CC0, Rachel Michetti), "rocket"
(SpaceX, public domain), "motorcycle_left" (Middlebury stereo set) and scikit-image's logo
drawn over white; the camera pictures from Debian's mate-backgrounds package, downloaded the
same way (nature photographs, GPL-2+): Wood.jpg is a Konica Minolta DiMAGE Z5's 2560 x 1920
frame as the camera wrote it, Storm.jpg a Canon EOS 400D's picture reduced to 1920 x 1280, the
others 2560 x 1600 as their authors published them (reduced pictures are denser in detail than
a camera's frame, never smoother). A cut-out's alpha is a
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
# Debian package -> its folder of pictures.
PACKAGES = {"python3-skimage": "usr/lib/python3/dist-packages/skimage/data/",
            "mate-backgrounds": "usr/share/backgrounds/mate/nature/"}
# 12 MP photograph -> the package's file it is made from.
PHOTOS = {"photo_real.jpg": "astronaut.png", "photo_cat.jpg": "chelsea.png",
          "photo_coffee.jpg": "coffee.png", "photo_rocket.jpg": "rocket.jpg",
          "photo_flat.png": "logo.png"}
# Cut-outs of real photographs at their own size -> the package's file.
NATIVE = {"cutout_native_chelsea.png": "chelsea.png", "cutout_native_coffee.png": "coffee.png",
          "cutout_native_rocket.png": "rocket.jpg",
          "cutout_native_motorcycle.png": "motorcycle_left.png",
          "cutout_native_storm.png": "Storm.jpg", "cutout_native_wood.png": "Wood.jpg",
          "cutout_native_ladybird.png": "LadyBird.jpg"}
# The mosaics of camera pictures: (width, height of each tile), the tiles row by row.
MOSAICS = {"cutout_mosaic_12mp.png": ((2000, 1500), [["Wood.jpg", "LadyBird.jpg"],
                                                      ["TwoWings.jpg", "YellowFlower.jpg"]]),
           "cutout_mosaic_24mp.png": ((2560, 1600),
                                      [["Aqua.jpg", "Garden.jpg", "LadyBird.jpg"],
                                       ["TwoWings.jpg", "YellowFlower.jpg", "Wood.jpg"]])}
# Which package holds each picture.
SOURCES = {"python3-skimage": ["astronaut.png", "chelsea.png", "coffee.png", "rocket.jpg",
                               "logo.png", "motorcycle_left.png"],
           "mate-backgrounds": ["Storm.jpg", "Wood.jpg", "LadyBird.jpg", "Aqua.jpg",
                                "Garden.jpg", "TwoWings.jpg", "YellowFlower.jpg"]}
# The cut-out of each 12 MP photograph.
CUTOUTS_12MP = {"photo_real.jpg": "cutout_real_12mp.png", "photo_cat.jpg": "cutout_cat_12mp.png",
                "photo_coffee.jpg": "cutout_coffee_12mp.png",
                "photo_rocket.jpg": "cutout_rocket_12mp.png",
                "photo_flat.png": "cutout_flat_12mp.png"}


def originals(folder):
    """{package file: path} of the packages' pictures, cached in `folder`."""
    paths = {}
    for package, names in SOURCES.items():
        mine = {name: os.path.join(folder, name) for name in names}
        paths.update(mine)
        if all(os.path.exists(p) for p in mine.values()):
            continue
        with tempfile.TemporaryDirectory() as tmp:
            os.chmod(tmp, 0o777)  # apt's download user writes there
            subprocess.run(["apt-get", "download", package], cwd=tmp, check=True,
                           stdout=subprocess.DEVNULL)
            deb = glob.glob(os.path.join(tmp, package + "_*.deb"))[0]
            subprocess.run(["dpkg-deb", "-x", deb, os.path.join(tmp, "root")], check=True)
            for name, path in mine.items():
                os.replace(os.path.join(tmp, "root", PACKAGES[package], name), path)
    return paths


def centre(im, w, h):
    """The w x h centre of `im`, at its own resolution."""
    left, top = (im.width - w) // 2, (im.height - h) // 2
    return im.crop((left, top, left + w, top + h))


def mosaic(sources, tile, rows):
    """The pictures of `rows` side by side, each the tile-sized centre of its picture."""
    tw, th = tile
    out = Image.new("RGB", (tw * len(rows[0]), th * len(rows)))
    for r, row in enumerate(rows):
        for c, name in enumerate(row):
            out.paste(centre(as_rgb(sources[name]), tw, th), (c * tw, r * th))
    return out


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
             *NATIVE, *MOSAICS, "matte.onnx"]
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
    for name, source in NATIVE.items():
        save(cutout(as_rgb(sources[source])), name, "PNG", compress_level=1)
    for name, (tile, rows) in MOSAICS.items():
        save(cutout(mosaic(sources, tile, rows)), name, "PNG", compress_level=1)
    matte_model(targets["matte.onnx"])
    print(f"photos in {folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
