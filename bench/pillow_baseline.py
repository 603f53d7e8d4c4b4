#!/usr/bin/python3
"""Pillow baseline for the imaging benchmarks, on the same synthetic 4000 x 3000 input as
bench/imaging_bench.cpp. Needs Debian's python3-pil and python3-numpy.

  pillow_baseline.py                     time each Pillow step and print it
  pillow_baseline.py --compare BENCH     also run BENCH (quorv_bench) in the same run and
                                         print both times and their ratio per step
"""
import argparse
import io
import json
import statistics
import subprocess
import sys
import time

import numpy as np
from PIL import Image

W, H = 4000, 3000

# Pillow step -> our benchmark (Google Benchmark name) measuring the same work, and a note.
# Benchmarks of other steps live in other files of bench/; a pair whose benchmark builds its
# own input says so, since compression time depends on the picture.
PAIRS = [
    ("lanczos_1024", "BM_Lanczos3Rgb8To1024/threads:0/real_time", ""),
    ("lanczos_1024", "BM_Lanczos3Rgb8To1024/threads:1/real_time", "one thread"),
    ("mask_bilinear_back", "BM_MaskBilinear1024To4000x3000/real_time", "own input"),
    ("putalpha", "BM_ApplyMaskAlpha12MP/threads:0/real_time", ""),
    ("putalpha", "BM_ApplyMaskAlpha12MP/threads:1/real_time", "one thread"),
    ("png_save_level9", "BM_PngBest/0/real_time", "own input"),
    ("preview_800", "BM_MakePreviewRgba12MP/real_time", ""),
]
BENCH_FILTER = "^(" + "|".join(sorted({name.split("/")[0] for _, name, _ in PAIRS})) + ")/"


def synthetic_rgb():
    """(x * 7 + y * 13 + c * 85 + (x * y >> 6)) mod 256, as in imaging_bench.cpp."""
    y, x = np.mgrid[0:H, 0:W].astype(np.int64)
    planes = [(x * 7 + y * 13 + c * 85 + ((x * y) >> 6)) & 255 for c in range(3)]
    return Image.fromarray(np.stack(planes, axis=-1).astype(np.uint8), "RGB")


def synthetic_mask_1024():
    y, x = np.mgrid[0:1024, 0:1024]
    return Image.fromarray(((x + y) & 255).astype(np.uint8), "L")


def timed(fn, repeats):
    """Median and minimum wall time of fn() in milliseconds; setup() results are not timed."""
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        fn()
        times.append((time.perf_counter() - t0) * 1000.0)
    return statistics.median(times), min(times)


def pillow_steps(repeats):
    rgb = synthetic_rgb()
    mask = synthetic_mask_1024().resize((W, H), Image.BILINEAR)
    rgba = rgb.copy()
    rgba.putalpha(mask)

    results = {}
    results["lanczos_1024"] = timed(lambda: rgb.resize((1024, 1024), Image.LANCZOS), repeats)
    small = synthetic_mask_1024()
    results["mask_bilinear_back"] = timed(lambda: small.resize((W, H), Image.BILINEAR), repeats)

    # putalpha works in place: time it on fresh copies made outside the clock.
    copies = [rgb.copy() for _ in range(repeats)]
    it = iter(copies)
    results["putalpha"] = timed(lambda: next(it).putalpha(mask), repeats)

    def save_png():
        buf = io.BytesIO()
        rgba.save(buf, "PNG", compress_level=9)

    results["png_save_level9"] = timed(save_png, max(1, repeats // 3))
    results["preview_800"] = timed(lambda: rgba.resize((800, 600), Image.LANCZOS), repeats)
    return results


def run_ours(bench, min_time):
    out = subprocess.run(
        [bench, f"--benchmark_filter={BENCH_FILTER}", f"--benchmark_min_time={min_time}",
         "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}
    return {b["name"]: b["real_time"] * scale[b["time_unit"]]
            for b in json.loads(out)["benchmarks"]}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--compare", metavar="BENCH", help="path of the quorv_bench binary")
    ap.add_argument("--repeats", type=int, default=5, help="Pillow runs per step and round")
    ap.add_argument("--rounds", type=int, default=3,
                    help="alternations of ours and Pillow (compare mode); medians are reported")
    args = ap.parse_args()

    print(f"Pillow {Image.__version__}, numpy {np.__version__}, input {W}x{H}", flush=True)
    if not args.compare:
        for step, (median, best) in pillow_steps(args.repeats).items():
            print(f"{step:20s} median {median:9.1f} ms   min {best:9.1f} ms")
        return 0

    ours, theirs = {}, {}
    for r in range(args.rounds):
        print(f"round {r + 1}/{args.rounds}", file=sys.stderr, flush=True)
        for name, ms in run_ours(args.compare, 0.5).items():
            ours.setdefault(name, []).append(ms)
        for step, (median, _) in pillow_steps(args.repeats).items():
            theirs.setdefault(step, []).append(median)

    print(f"{'step':20s} {'ours':44s} {'ours ms':>9s} {'Pillow ms':>10s} {'ours/Pillow':>12s}  note")
    for step, name, note in PAIRS:
        pil = statistics.median(theirs[step])
        if name not in ours:
            print(f"{step:20s} {'(not built)':44s} {'-':>9s} {pil:10.1f} {'-':>12s}")
            continue
        mine = statistics.median(ours[name])
        print(f"{step:20s} {name:44s} {mine:9.1f} {pil:10.1f} {mine / pil:12.3f}  {note}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
