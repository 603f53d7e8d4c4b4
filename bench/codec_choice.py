#!/usr/bin/python3
"""The tables behind the lossless WebP effort and the level-9 PNG's deflate implementation:
our candidates (bench/codec_choice_bench.cpp) and Pillow on the same cut-outs, in one run.

  codec_choice.py BENCH DATA [--rounds N] [--only webp|png]

BENCH is quorv_bench, DATA the folder of bench/make_photos.py. Times are medians over the
rounds: wall time and the CPU time of all threads (ours; Pillow encodes on one thread).
Sizes are relative to Pillow's default lossless WebP (WebP) and to the writer's previous
level-9 setting, zlib level 9 (PNG).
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

from PIL import Image

CUTOUTS = ["cutout_real.png", "cutout_real_12mp.png", "cutout_synthetic.png"]
LABELS = ["real photo (512x512)", "real photo, 12 MP upscale", "synthetic, 12 MP"]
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


def pillow(data, fmt, repeats):
    """{image index: (wall ms, bytes)} for Pillow's save of each cut-out."""
    result = {}
    for i, name in enumerate(CUTOUTS):
        im = Image.open(os.path.join(data, name))
        im.load()
        times, size = [], 0
        for _ in range(repeats):
            buf = io.BytesIO()
            t0 = time.perf_counter()
            if fmt == "webp":
                im.save(buf, "WEBP", lossless=True, exact=True)  # quality 80, method 4
            else:
                im.save(buf, "PNG", compress_level=9)
            times.append((time.perf_counter() - t0) * 1000.0)
            size = buf.tell()
        result[i] = (statistics.median(times), size)
    return result


def collect(args, fmt, bench_filter, key):
    mine, theirs = {}, {}
    for r in range(args.rounds):
        print(f"{fmt} round {r + 1}/{args.rounds}", file=sys.stderr, flush=True)
        for b in ours(args.bench, args.data, bench_filter):
            if b.get("error_occurred"):
                sys.exit(f"{b['name']}: {b.get('error_message')}")
            k = key(b["name"])
            mine.setdefault(k, []).append((b["real_time"], b["cpu_s"], b["bytes"]))
        for i, (ms, size) in pillow(args.data, fmt, 1).items():
            theirs.setdefault(i, []).append((ms, size))
    med = {k: tuple(statistics.median(v[j] for v in vals) for j in range(3))
           for k, vals in mine.items()}
    pil = {i: (statistics.median(v[0] for v in vals), vals[0][1]) for i, vals in theirs.items()}
    return med, pil


def webp(args):
    med, pil = collect(args, "webp", "^BM_WebpEffort/",
                       lambda n: (arg(n, "image"), arg(n, "method"), arg(n, "quality"),
                                  arg(n, "second_thread")))
    print("\nLossless WebP: ours at libwebp's method / quality (second thread on or off) against"
          "\nPillow's default lossless save (quality 80, method 4, exact). Per picture: wall ms,"
          "\nCPU s of all threads, size relative to Pillow's.\n")
    head = "| method / quality / 2nd thread | " + " | ".join(LABELS) + " |"
    print(head)
    print("|" + "---|" * (len(LABELS) + 1))
    print("| Pillow default | " + " | ".join(
        f"{pil[i][0]:.0f} ms, {pil[i][1] / 1e6:.2f} MB" for i in range(len(LABELS))) + " |")
    for m, q, t in sorted({k[1:] for k in med}):
        cells = []
        for i in range(len(LABELS)):
            ms, cpu, size = med[(i, m, q, t)]
            cells.append(f"{ms:.0f} ms, {cpu:.2f} s, {size / pil[i][1]:.3f}")
        print(f"| {m} / {q} / {'on' if t else 'off'} | " + " | ".join(cells) + " |")


def png(args):
    med, pil = collect(args, "png", "^BM_PngDeflater/",
                       lambda n: (arg(n, "image"), arg(n, "candidate")))
    print("\nLevel-9 PNG: the deflate candidates on all cores (512 KiB segments unless said)."
          "\nPer picture: wall ms, CPU s of all threads, bytes, size relative to zlib 9.\n")
    print("| candidate | " + " | ".join(LABELS) + " |")
    print("|" + "---|" * (len(LABELS) + 1))
    print("| Pillow, level 9, one thread | " + " | ".join(
        f"{pil[i][0]:.0f} ms, {pil[i][1] / 1e6:.2f} MB" for i in range(len(LABELS))) + " |")
    for c in sorted({k[1] for k in med}):
        cells = []
        for i in range(len(LABELS)):
            ms, cpu, size = med[(i, c)]
            cells.append(f"{ms:.0f} ms, {cpu:.2f} s, {size / 1e6:.3f} MB, {size / med[(i, 0)][2]:.3f}")
        print(f"| {DEFLATERS[c]} | " + " | ".join(cells) + " |")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("bench")
    ap.add_argument("data")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--only", choices=["webp", "png"])
    args = ap.parse_args()
    print(f"{os.cpu_count()} cores; load average {os.getloadavg()[0]:.1f}")
    if args.only != "png":
        webp(args)
    if args.only != "webp":
        png(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
