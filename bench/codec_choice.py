#!/usr/bin/python3
"""The tables behind the lossless WebP effort and the level-9 PNG's deflate implementation:
our candidates (bench/codec_choice_bench.cpp) and Pillow on the same cut-outs, in one run.

  codec_choice.py BENCH DATA [--rounds N] [--only webp|png|webp-pipeline|webp-final]
                  [--webp-filter REGEX] [--webp-images upscaled|native|all]
                  [--also LABEL=BENCH ...]

BENCH is quorv_bench, DATA the folder of bench/make_photos.py. Times are medians over the
rounds, of wall time and of the CPU time of all threads (Pillow encodes on one thread).
Sizes are relative to Pillow's default lossless WebP (WebP) and to the writer's previous
level-9 setting, zlib level 9 (PNG).

webp: the encoder alone at each method / quality of BM_WebpEffort (--webp-filter picks rows)
against Pillow's default lossless save, picture by picture within each round; time ratios are
the medians of the per-round ratios. --webp-images picks the pictures: the five 12 MP upscales
(the default), the real photographs at their own size with the camera mosaics, or all.
webp-pipeline: process_image end to end with WebP output (BM_ProcessImage12MP/format:2, the
mask from DATA/matte.onnx) on each 12 MP photograph against Pillow's whole road on the same
file with the same mask (pillow_baseline.py's pipeline), rounds interleaved. --also adds other
builds of quorv_bench (another WebP setting each), run in the same rounds.
webp-final: the writer's own setting (BM_WebpWriter) in the webp table, then webp-pipeline.
"""
import argparse
import io
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

import make_photos
import pillow_baseline

# Indexed as the image argument of bench/codec_choice_bench.cpp.
CUTOUTS = ["cutout_real.png", "cutout_real_12mp.png", "cutout_synthetic.png", "cutout_cat_12mp.png",
           "cutout_coffee_12mp.png", "cutout_rocket_12mp.png", "cutout_flat_12mp.png",
           "cutout_native_chelsea.png", "cutout_native_coffee.png", "cutout_native_rocket.png",
           "cutout_native_motorcycle.png", "cutout_native_storm.png", "cutout_native_wood.png",
           "cutout_native_ladybird.png", "cutout_mosaic_12mp.png", "cutout_mosaic_24mp.png"]
LABELS = ["real photo (512x512)", "real photo, 12 MP upscale", "synthetic, 12 MP", "cat (fur)",
          "product", "landscape", "flat graphic", "chelsea 451x300", "coffee 600x400",
          "rocket 640x427", "motorcycle 741x500", "storm 1920x1280", "wood 2560x1920",
          "ladybird 2560x1600", "camera mosaic 12 MP", "camera mosaic 24 MP"]
# The face, then the other 12 MP photographs (upscaled).
UPSCALED_12MP = [1, 3, 4, 5, 6]
# Real photographs at their own size, smallest first, then the camera mosaics.
NATIVE = [7, 0, 8, 9, 10, 11, 13, 12, 14, 15]
WEBP_SETS = {"upscaled": UPSCALED_12MP, "native": NATIVE, "all": NATIVE + UPSCALED_12MP}
PNG_IMAGES = [0, 1, 2]
DEFLATERS = ["zlib 9 (before)", "zlib 9 filtered", "zlib 9 chain 512", "zlib 9 filtered chain 512",
             "zlib 9 filtered chain 128", "libdeflate 6", "libdeflate 9", "libdeflate 9, 2 MiB",
             "libdeflate 10", "libdeflate 10, 2 MiB", "libdeflate 12, 2 MiB",
             "libdeflate 8, 2 MiB"]


def ours(bench, data, bench_filter):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([bench, f"--benchmark_filter={bench_filter}",
                        f"--benchmark_out={out.name}", "--benchmark_out_format=json",
                        "--benchmark_min_time=0.2"],
                       check=True, capture_output=True, env=dict(os.environ, QUORV_BENCH_DATA=data))
        return json.load(out)["benchmarks"]


def arg(name, key):
    return int(name.split(key + ":")[1].split("/")[0])


def pillow_png(data, repeats, images):
    """{image index: (wall ms, bytes)} for Pillow's level-9 PNG of each cut-out."""
    result = {}
    for i in images:
        im = Image.open(os.path.join(data, CUTOUTS[i]))
        im.load()
        times, size = [], 0
        for _ in range(repeats):
            buf = io.BytesIO()
            t0 = time.perf_counter()
            im.save(buf, "PNG", compress_level=9)
            times.append((time.perf_counter() - t0) * 1000.0)
            size = buf.tell()
        result[i] = (statistics.median(times), size)
    return result


def collect_png(args, bench_filter, key, images):
    mine, theirs = {}, {}
    for r in range(args.rounds):
        print(f"png round {r + 1}/{args.rounds}", file=sys.stderr, flush=True)
        for b in ours(args.bench, args.data, bench_filter):
            if b.get("error_occurred"):
                sys.exit(f"{b['name']}: {b.get('error_message')}")
            k = key(b["name"])
            mine.setdefault(k, []).append((b["real_time"], b["cpu_s"], b["bytes"]))
        for i, (ms, size) in pillow_png(args.data, 1, images).items():
            theirs.setdefault(i, []).append((ms, size))
    med = {k: tuple(statistics.median(v[j] for v in vals) for j in range(3))
           for k, vals in mine.items()}
    pil = {i: (statistics.median(v[0] for v in vals), vals[0][1]) for i, vals in theirs.items()}
    return med, pil


def listed(bench, pattern):
    """Names of the benchmarks of `bench` that `pattern` (a Python regex) finds."""
    out = subprocess.run([bench, "--benchmark_list_tests"], check=True, capture_output=True,
                         text=True).stdout
    return [n for n in out.split() if re.search(pattern, n)]


def exactly(names):
    """A benchmark filter running just `names`."""
    return "^(" + "|".join(n.replace(".", "\\.") for n in names) + ")$"


def pillow_webp_save(im):
    """(wall ms, CPU s, bytes) of Pillow's default lossless save of `im`, with the picture's
    colour profile, which our writer keeps too (3 KB of sRGB profile in the face and the cat)."""
    buf = io.BytesIO()
    t0, c0 = time.perf_counter(), time.process_time()
    # Quality 80, method 4, exact off.
    im.save(buf, "WEBP", lossless=True, icc_profile=im.info.get("icc_profile"))
    return (time.perf_counter() - t0) * 1000.0, time.process_time() - c0, buf.tell()


def webp_row(name):
    """The table row a benchmark of codec_choice_bench.cpp belongs to."""
    if name.startswith("BM_WebpWriter/"):
        return "the writer's setting"
    m, q, t, e = (arg(name, k) for k in ("method", "quality", "second_thread", "exact"))
    return f"{m} / {q} / {'on' if t else 'off'} / {'yes' if e else 'no'}"


def ratio_cells(runs, pillow_runs):
    """Medians of wall ms and CPU s over the rounds, and of the per-round ratios to Pillow's."""
    wall = statistics.median(r[0] for r in runs)
    cpu = statistics.median(r[1] for r in runs)
    wall_x = statistics.median(o[0] / p[0] for o, p in zip(runs, pillow_runs))
    cpu_x = statistics.median(o[1] / p[1] for o, p in zip(runs, pillow_runs))
    return wall, cpu, wall_x, cpu_x


def webp(args):
    """Ours at each setting against Pillow's default, picture by picture within each round (ours
    first in even rounds, Pillow first in odd ones); the time ratios are per-round ratios'
    medians, of wall time and of CPU time (all threads): the CPU time holds when other programs
    load the machine, the wall time is what a user waits for."""
    images = WEBP_SETS[args.webp_images]
    names = listed(args.bench, args.webp_filter)
    if not names:
        sys.exit(f"no benchmark matches {args.webp_filter}")
    by_image = {i: [n for n in names if arg(n, "image") == i] for i in images}
    loaded = {}
    for i in images:
        loaded[i] = Image.open(os.path.join(args.data, CUTOUTS[i]))
        loaded[i].load()
    mine, theirs = {}, {}
    load0 = os.getloadavg()[0]
    for r in range(args.rounds):
        print(f"webp round {r + 1}/{args.rounds}", file=sys.stderr, flush=True)
        for i in images:
            def run_ours():
                if not by_image[i]:
                    return
                for b in ours(args.bench, args.data, exactly(by_image[i])):
                    if b.get("error_occurred"):
                        sys.exit(f"{b['name']}: {b.get('error_message')}")
                    mine.setdefault((i, webp_row(b["name"])), []).append(
                        (b["real_time"], b["cpu_s"], b["bytes"]))

            def run_pillow():
                theirs.setdefault(i, []).append(pillow_webp_save(loaded[i]))

            for step in ((run_ours, run_pillow) if r % 2 == 0 else (run_pillow, run_ours)):
                step()
    print(f"\nLossless WebP of the cut-outs: ours against Pillow's default lossless save"
          f"\n(quality 80, method 4, colour under alpha 0 not kept), {args.rounds} rounds, load"
          f" average {load0:.1f} at the start, {os.getloadavg()[0]:.1f} at the end. Rows:"
          f"\nlibwebp's method / quality / second thread / colour under alpha 0 kept (else cleared"
          f"\nby the writer). Per picture: median wall ms, CPU s (all threads), size / Pillow's,"
          f"\nwall time / Pillow's and CPU time / Pillow's (medians of per-round ratios); then the"
          f"\nworst picture's size and time ratios.\n")
    print("| setting | " + " | ".join(LABELS[i] for i in images) +
          " | worst size | worst wall | worst CPU |")
    print("|" + "---|" * (len(images) + 4))
    print("| Pillow default | " + " | ".join(
        f"{statistics.median(t[0] for t in theirs[i]):.0f} ms, "
        f"{statistics.median(t[1] for t in theirs[i]):.2f} s, {theirs[i][0][2] / 1e6:.2f} MB"
        for i in images) + " | 1 | 1 | 1 |")
    rows = sorted({k[1] for k in mine}, key=lambda row: (not row.startswith("the"), row))
    for row in rows:
        cells, worst = [], [0.0, 0.0, 0.0]
        for i in images:
            runs = mine.get((i, row))
            if not runs:  # the filter left this picture out of the row
                cells.append("-")
                continue
            wall, cpu, wall_x, cpu_x = ratio_cells(runs, theirs[i])
            size_x = runs[0][2] / theirs[i][0][2]
            cells.append(f"{wall:.0f} ms, {cpu:.2f} s, {size_x:.3f}, {wall_x:.2f}x, {cpu_x:.2f}x")
            worst = [max(w, v) for w, v in zip(worst, (size_x, wall_x, cpu_x))]
        print(f"| {row} | " + " | ".join(cells) +
              f" | {worst[0]:.3f} | {worst[1]:.2f}x | {worst[2]:.2f}x |")


def png(args):
    labels = [LABELS[i] for i in PNG_IMAGES]
    med, pil = collect_png(args, "^BM_PngDeflater/",
                           lambda n: (arg(n, "image"), arg(n, "candidate")), PNG_IMAGES)
    print("\nLevel-9 PNG: the deflate candidates on all cores (512 KiB segments unless said)."
          "\nPer picture: wall ms, CPU s of all threads, bytes, size relative to zlib 9.\n")
    print("| candidate | " + " | ".join(labels) + " |")
    print("|" + "---|" * (len(labels) + 1))
    print("| Pillow, level 9, one thread | " + " | ".join(
        f"{pil[i][0]:.0f} ms, {pil[i][1] / 1e6:.2f} MB" for i in PNG_IMAGES) + " |")
    for c in sorted({k[1] for k in med}):
        cells = []
        for i in PNG_IMAGES:
            ms, cpu, size = med[(i, c)]
            cells.append(f"{ms:.0f} ms, {cpu:.2f} s, {size / 1e6:.3f} MB, {size / med[(i, 0)][2]:.3f}")
        print(f"| {DEFLATERS[c]} | " + " | ".join(cells) + " |")


# The 12 MP photographs the pipeline runs on, labelled as the cut-outs made of them.
PIPELINE_PHOTOS = {"photo_real.jpg": LABELS[1], "photo_cat.jpg": LABELS[3],
                   "photo_coffee.jpg": LABELS[4], "photo_rocket.jpg": LABELS[5],
                   "photo_flat.png": LABELS[6]}


def our_pipeline(bench, data, photo):
    """(wall ms, CPU s of all threads, output bytes) of process_image with WebP output on
    `photo`."""
    env = dict(os.environ, QUORV_BENCH_PHOTO=os.path.join(data, photo),
               QUORV_BENCH_PIPELINE_MODEL=os.path.join(data, "matte.onnx"))
    env.pop("QUORV_BENCH_MODEL", None)
    b = pillow_baseline.run_benchmarks(bench, "^BM_ProcessImage12MP/format:2/", env=env)[0]
    if b.get("error_occurred"):
        sys.exit(f"{b['name']}: {b.get('error_message')}")
    return b["real_time"], b["cpu_s"], b["output_bytes"]


def pillow_pipeline(data, photo, tmp, matte):
    """(wall ms, CPU s, output bytes) of Pillow's whole road on `photo`."""
    c0 = time.process_time()
    ms = pillow_baseline.pipeline(os.path.join(data, photo), "webp", tmp, matte)["total"]
    return ms, time.process_time() - c0, os.path.getsize(os.path.join(tmp, "out.webp"))


def webp_pipeline(args):
    builds = {"ours": args.bench}
    for item in args.also:
        label, path = item.split("=", 1)
        builds[label] = path
    matte = make_photos.ellipse(1024, 1024).astype(np.float32)
    mine, theirs = {}, {}
    load0 = os.getloadavg()[0]
    with tempfile.TemporaryDirectory(prefix="quorv-webp-") as tmp:
        for r in range(args.rounds):
            print(f"webp pipeline round {r + 1}/{args.rounds}", file=sys.stderr, flush=True)
            for photo in PIPELINE_PHOTOS:
                def run_ours():
                    for label, bench in builds.items():
                        mine.setdefault((photo, label), []).append(
                            our_pipeline(bench, args.data, photo))

                def run_pillow():
                    theirs.setdefault(photo, []).append(
                        pillow_pipeline(args.data, photo, tmp, matte))

                for step in ((run_ours, run_pillow) if r % 2 == 0 else (run_pillow, run_ours)):
                    step()
    print(f"\nprocess_image with WebP output against Pillow's whole road, {args.rounds} rounds,"
          f" load average\n{load0:.1f} at the start, {os.getloadavg()[0]:.1f} at the end. Per"
          f" build: median wall ms, CPU s (all\nthreads), wall time / Pillow's and CPU time /"
          f" Pillow's (medians of per-round ratios), size /\nPillow's.\n")
    print("| photograph | Pillow | " + " | ".join(builds) + " |")
    print("|" + "---|" * (len(builds) + 2))
    for photo, label in PIPELINE_PHOTOS.items():
        pil = theirs[photo]
        cells = []
        for b in builds:
            runs = mine[(photo, b)]
            wall, cpu, wall_x, cpu_x = ratio_cells(runs, pil)
            cells.append(f"{wall:.0f} ms, {cpu:.2f} s, {wall_x:.2f}x, {cpu_x:.2f}x, "
                         f"{runs[0][2] / pil[0][2]:.3f}")
        print(f"| {label} | {statistics.median(t[0] for t in pil):.0f} ms, "
              f"{statistics.median(t[1] for t in pil):.2f} s, {pil[0][2] / 1e6:.2f} MB | " +
              " | ".join(cells) + " |")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("bench")
    ap.add_argument("data")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--only", choices=["webp", "png", "webp-pipeline", "webp-final"])
    ap.add_argument("--webp-filter", default="^BM_WebpEffort/",
                    help="regex picking the webp table's benchmarks (a subset of its rows)")
    ap.add_argument("--webp-images", choices=sorted(WEBP_SETS), default="upscaled",
                    help="the webp table's pictures: the 12 MP upscales, the photographs at "
                         "their own size and the camera mosaics, or both")
    ap.add_argument("--also", action="append", default=[], metavar="LABEL=BENCH",
                    help="another quorv_bench build for webp-pipeline")
    args = ap.parse_args()
    print(f"{os.cpu_count()} cores; load average {os.getloadavg()[0]:.1f}")
    if args.only == "webp-final":
        args.webp_filter = "^BM_WebpWriter/"
    if args.only in (None, "webp", "webp-final"):
        webp(args)
    if args.only in (None, "png"):
        png(args)
    if args.only in (None, "webp-pipeline", "webp-final"):
        webp_pipeline(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
