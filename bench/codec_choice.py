#!/usr/bin/python3
"""The tables behind the lossless WebP effort and the level-9 PNG's deflate implementation:
our candidates (bench/codec_choice_bench.cpp) and Pillow on the same cut-outs, in one run.

  codec_choice.py BENCH DATA [--rounds N] [--only webp|png|webp-pipeline]
                  [--also LABEL=BENCH ...]

BENCH is quorv_bench, DATA the folder of bench/make_photos.py. Times are medians over the
rounds: wall time and the CPU time of all threads (ours; Pillow encodes on one thread).
Sizes are relative to Pillow's default lossless WebP (WebP) and to the writer's previous
level-9 setting, zlib level 9 (PNG).

webp-pipeline: process_image end to end with WebP output (BM_ProcessImage12MP/format:2, the
mask from DATA/matte.onnx) on each 12 MP photograph against Pillow's whole road on the same
file with the same mask (pillow_baseline.py's pipeline), rounds interleaved. --also adds other
builds of quorv_bench (another WebP setting each), run in the same rounds.
"""
import argparse
import io
import json
import os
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
           "cutout_coffee_12mp.png", "cutout_rocket_12mp.png", "cutout_flat_12mp.png"]
LABELS = ["real photo (512x512)", "real photo, 12 MP upscale", "synthetic, 12 MP", "cat (fur)",
          "product", "landscape", "flat graphic"]
WEBP_IMAGES = [1, 3, 4, 5, 6]  # the face, then the other 12 MP photographs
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


def pillow(data, fmt, repeats, images):
    """{image index: (wall ms, bytes)} for Pillow's save of each cut-out."""
    result = {}
    for i in images:
        im = Image.open(os.path.join(data, CUTOUTS[i]))
        im.load()
        times, size = [], 0
        for _ in range(repeats):
            buf = io.BytesIO()
            t0 = time.perf_counter()
            if fmt == "webp":
                im.save(buf, "WEBP", lossless=True)  # quality 80, method 4, exact off
            else:
                im.save(buf, "PNG", compress_level=9)
            times.append((time.perf_counter() - t0) * 1000.0)
            size = buf.tell()
        result[i] = (statistics.median(times), size)
    return result


def collect(args, fmt, bench_filter, key, images):
    mine, theirs = {}, {}
    for r in range(args.rounds):
        print(f"{fmt} round {r + 1}/{args.rounds}", file=sys.stderr, flush=True)
        for b in ours(args.bench, args.data, bench_filter):
            if b.get("error_occurred"):
                sys.exit(f"{b['name']}: {b.get('error_message')}")
            k = key(b["name"])
            mine.setdefault(k, []).append((b["real_time"], b["cpu_s"], b["bytes"]))
        for i, (ms, size) in pillow(args.data, fmt, 1, images).items():
            theirs.setdefault(i, []).append((ms, size))
    med = {k: tuple(statistics.median(v[j] for v in vals) for j in range(3))
           for k, vals in mine.items()}
    pil = {i: (statistics.median(v[0] for v in vals), vals[0][1]) for i, vals in theirs.items()}
    return med, pil


def webp(args):
    images = WEBP_IMAGES
    med, pil = collect(args, "webp", args.webp_filter,
                       lambda n: (arg(n, "image"), arg(n, "method"), arg(n, "quality"),
                                  arg(n, "second_thread"), arg(n, "exact")), images)
    print("\nLossless WebP: ours at libwebp's method / quality (second thread on or off; colour"
          "\nunder alpha 0 kept or not) against Pillow's default lossless save (quality 80,"
          "\nmethod 4, colour under alpha 0 not kept). Per picture: wall ms, CPU s of all"
          "\nthreads, size relative to Pillow's; then the largest size ratio and the CPU time"
          "\nover Pillow's wall time, worst picture.\n")
    head = ("| method / quality / 2nd thread / colour kept | " +
            " | ".join(LABELS[i] for i in images) + " | worst size | worst time |")
    print(head)
    print("|" + "---|" * (len(images) + 3))
    print("| Pillow default | " + " | ".join(
        f"{pil[i][0]:.0f} ms, {pil[i][1] / 1e6:.2f} MB" for i in images) + " | 1 | 1 |")
    for m, q, t, e in sorted({k[1:] for k in med}):
        cells, sizes, times = [], [], []
        for i in images:
            ms, cpu, size = med[(i, m, q, t, e)]
            cells.append(f"{ms:.0f} ms, {cpu:.2f} s, {size / pil[i][1]:.3f}")
            sizes.append(size / pil[i][1])
            times.append(cpu * 1000.0 / pil[i][0])
        print(f"| {m} / {q} / {'on' if t else 'off'} / {'yes' if e else 'no'} | " +
              " | ".join(cells) + f" | {max(sizes):.3f} | {max(times):.2f} |")


def png(args):
    labels = [LABELS[i] for i in PNG_IMAGES]
    med, pil = collect(args, "png", "^BM_PngDeflater/",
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
    """(wall ms per run, output bytes) of process_image with WebP output on `photo`."""
    env = dict(os.environ, QUORV_BENCH_PHOTO=os.path.join(data, photo),
               QUORV_BENCH_PIPELINE_MODEL=os.path.join(data, "matte.onnx"))
    env.pop("QUORV_BENCH_MODEL", None)
    b = pillow_baseline.run_benchmarks(bench, "^BM_ProcessImage12MP/format:2/", env=env)[0]
    if b.get("error_occurred"):
        sys.exit(f"{b['name']}: {b.get('error_message')}")
    return b["real_time"], b["output_bytes"]


def webp_pipeline(args):
    builds = {"ours": args.bench}
    for item in args.also:
        label, path = item.split("=", 1)
        builds[label] = path
    matte = make_photos.ellipse(1024, 1024).astype(np.float32)
    mine, theirs = {}, {}
    with tempfile.TemporaryDirectory(prefix="quorv-webp-") as tmp:
        for r in range(args.rounds):
            print(f"webp pipeline round {r + 1}/{args.rounds}", file=sys.stderr, flush=True)
            for photo in PIPELINE_PHOTOS:
                for label, bench in builds.items():
                    mine.setdefault((photo, label), []).append(
                        our_pipeline(bench, args.data, photo))
                ms = pillow_baseline.pipeline(os.path.join(args.data, photo), "webp", tmp,
                                              matte)["total"]
                theirs.setdefault(photo, []).append((ms, os.path.getsize(
                    os.path.join(tmp, "out.webp"))))
    print(f"\nprocess_image with WebP output against Pillow's whole road, median of "
          f"{args.rounds} rounds;\nper build: ms, ours/Pillow time, ours/Pillow size. "
          f"Load average now {os.getloadavg()[0]:.1f}.\n")
    print("| photograph | Pillow | " + " | ".join(builds) + " |")
    print("|" + "---|" * (len(builds) + 2))
    for photo, label in PIPELINE_PHOTOS.items():
        pil_ms = statistics.median(t for t, _ in theirs[photo])
        pil_size = theirs[photo][0][1]
        cells = []
        for b in builds:
            runs = mine[(photo, b)]
            ms = statistics.median(t for t, _ in runs)
            # Ratios within a round, then their median: the load drifts between rounds.
            ratio = statistics.median(t / p for (t, _), (p, _) in zip(runs, theirs[photo]))
            cells.append(f"{ms:.0f} ms, {ratio:.2f}x, {runs[0][1] / pil_size:.3f}")
        print(f"| {label} | {pil_ms:.0f} ms, {pil_size / 1e6:.2f} MB | " + " | ".join(cells) +
              " |")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("bench")
    ap.add_argument("data")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--only", choices=["webp", "png", "webp-pipeline"])
    ap.add_argument("--webp-filter", default="^BM_WebpEffort/",
                    help="benchmark filter of the webp table (a subset of its rows)")
    ap.add_argument("--also", action="append", default=[], metavar="LABEL=BENCH",
                    help="another quorv_bench build for webp-pipeline")
    args = ap.parse_args()
    print(f"{os.cpu_count()} cores; load average {os.getloadavg()[0]:.1f}")
    if args.only in (None, "webp"):
        webp(args)
    if args.only in (None, "png"):
        png(args)
    if args.only in (None, "webp-pipeline"):
        webp_pipeline(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
