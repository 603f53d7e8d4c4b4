#!/usr/bin/python3
"""Makes the benchmarks' real photographs, reproducibly, into a folder (default
build/bench-data):

  photo_real.jpg         a real photograph upscaled to 4000 x 3000 (Lanczos), JPEG quality 92:
                         natural texture at the size of a 12 MP camera picture
  cutout_real.png        the original photograph as a cut-out (RGBA)
  cutout_real_12mp.png   photo_real.jpg as a cut-out
  cutout_synthetic.png   the synthetic picture of the other benchmarks as a cut-out

The photograph is scikit-image's "astronaut" (Eileen Collins, NASA; public domain), taken
from Debian's python3-skimage package, which is downloaded (not installed) with apt-get.
A cut-out's alpha is a soft-edged ellipse, as a matte's would be; the colour under its
transparent pixels is kept.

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
MEMBER = "usr/lib/python3/dist-packages/skimage/data/astronaut.png"


def original(folder):
    """The photograph from the Debian package, cached in `folder`."""
    path = os.path.join(folder, "astronaut.png")
    if os.path.exists(path):
        return path
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o777)  # apt's download user writes there
        subprocess.run(["apt-get", "download", PACKAGE], cwd=tmp, check=True,
                       stdout=subprocess.DEVNULL)
        deb = glob.glob(os.path.join(tmp, PACKAGE + "_*.deb"))[0]
        subprocess.run(["dpkg-deb", "-x", deb, os.path.join(tmp, "root")], check=True)
        os.replace(os.path.join(tmp, "root", MEMBER), path)
    return path


def synthetic_rgb():
    """(x * 7 + y * 13 + c * 85 + (x * y >> 6)) mod 256, as in the other benchmarks."""
    y, x = np.mgrid[0:H, 0:W].astype(np.int64)
    planes = [(x * 7 + y * 13 + c * 85 + ((x * y) >> 6)) & 255 for c in range(3)]
    return Image.fromarray(np.stack(planes, axis=-1).astype(np.uint8), "RGB")


def cutout(rgb):
    """rgb with a soft-edged elliptical alpha."""
    w, h = rgb.size
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    d = np.hypot((x / w - 0.5) / 0.35, (y / h - 0.5) / 0.45)
    alpha = (np.clip((1.0 - d) * 40.0, 0.0, 1.0) * 255.0).astype(np.uint8)
    out = rgb.convert("RGB").copy()
    out.putalpha(Image.fromarray(alpha, "L"))
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build/bench-data"
    os.makedirs(folder, exist_ok=True)
    targets = {name: os.path.join(folder, name) for name in
               ["photo_real.jpg", "cutout_real.png", "cutout_real_12mp.png",
                "cutout_synthetic.png"]}
    if all(os.path.exists(p) for p in targets.values()):
        return 0
    src = Image.open(original(folder)).convert("RGB")
    # The centre at 4:3, then up to the camera size.
    sw, sh = src.size
    ch = sw * 3 // 4
    top = (sh - ch) // 2
    big = src.crop((0, top, sw, top + ch)).resize((W, H), Image.LANCZOS)
    big.save(targets["photo_real.jpg"] + ".part", "JPEG", quality=92)
    os.replace(targets["photo_real.jpg"] + ".part", targets["photo_real.jpg"])
    for name, rgb in [("cutout_real.png", src),
                      ("cutout_real_12mp.png", Image.open(targets["photo_real.jpg"])),
                      ("cutout_synthetic.png", synthetic_rgb())]:
        cutout(rgb).save(targets[name] + ".part", "PNG", compress_level=1)
        os.replace(targets[name] + ".part", targets[name])
    print(f"photos in {folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
