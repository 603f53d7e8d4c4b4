#!/usr/bin/python3
"""Pillow baseline for the imaging benchmarks, on the same synthetic 4000 x 3000 input as
bench/imaging_bench.cpp and bench/pipeline_bench.cpp. Needs Debian's python3-pil and
python3-numpy.

  pillow_baseline.py                     time each Pillow step and the Pillow pipeline
  pillow_baseline.py --compare BENCH     also run BENCH (quorv_bench) in the same run and
                                         print both times and their ratio per step

The pipeline mirrors process_image's work outside the network on the synthetic photograph
saved as a quality-92 JPEG: decode, Lanczos to 1024 x 1024, the network's float input, a
stand-in network (the red plane over 255, what the test model computes), the 8-bit mask back to
full size (bilinear), the mask as a base64 PNG data URL, putalpha, the output file (PNG level 9;
JPEG quality 95 over the 16-px checkerboard; Pillow's default lossless WebP: quality 80, method 4,
the colour under fully transparent pixels not kept) and the 800 x 600 Lanczos preview saved as a
level-1 PNG. In compare mode our benchmark
writes the JPEG and Pillow reads that file; the script checks that Pillow's own encoding of the
picture gives the same bytes. With --real-photo the pipeline runs on that photograph too
(bench/make_photos.py); with --model the inference benchmarks run with that network
(bench/gen_bench_model.py) and their time and memory figures are printed.
"""
import argparse
import base64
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

# Output formats of the pipeline, in the order of the format argument of our pipeline benchmarks.
FORMATS = ["png", "jpg", "webp"]
PIPELINE_FILTER = "^BM_(ProcessImage12MP|PipelineSteps12MP)/"
INFERENCE_FILTER = "^BM_(InferenceOverhead|InferenceAfterLoad|ProcessImageRealModel)"
# Steps of the pipeline, named like the counters of BM_PipelineSteps12MP. Pillow needs no copy
# for inference: it never has two users of the decoded picture.
PIPELINE_STEPS = ["decode", "copy_for_inference", "lanczos_1024", "normalise", "inference",
                  "mask_back", "mask_png_base64", "putalpha", "save_output", "preview"]
MEAN = np.array([0.485, 0.456, 0.406], np.float32)
STD = np.array([0.229, 0.224, 0.225], np.float32)


def synthetic_rgb():
    """(x * 7 + y * 13 + c * 85 + (x * y >> 6)) mod 256, as in imaging_bench.cpp."""
    y, x = np.mgrid[0:H, 0:W].astype(np.int64)
    planes = [(x * 7 + y * 13 + c * 85 + ((x * y) >> 6)) & 255 for c in range(3)]
    return Image.fromarray(np.stack(planes, axis=-1).astype(np.uint8), "RGB")


def synthetic_jpeg(path):
    """The synthetic photograph at JPEG quality 92, as pipeline_bench.cpp writes it."""
    synthetic_rgb().save(path, "JPEG", quality=92)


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


def checkerboard(w, h):
    """RGB squares of 16 px, 204 at the top-left corner and 153 beside it."""
    row = np.where((np.arange(w) // 16) & 1, 153, 204).astype(np.uint8)
    band = np.empty((32, w, 3), np.uint8)
    band[:16] = row[:, None]
    band[16:] = (357 - row.astype(np.int32)).astype(np.uint8)[:, None]
    return Image.fromarray(np.tile(band, ((h + 31) // 32, 1, 1))[:h], "RGB")


def pipeline(photo, fmt, out_dir, matte=None):
    """One run of the pipeline; wall time per step and in all, in milliseconds. `matte`, a
    1024 x 1024 float plane, stands in for the network's output instead of the red plane."""
    times = {}
    start = time.perf_counter()

    def step(name, fn):
        t0 = time.perf_counter()
        result = fn()
        times[name] = (time.perf_counter() - t0) * 1000.0
        return result

    def decode():
        im = Image.open(photo)
        im.load()
        return im

    im = step("decode", decode)
    net = step("lanczos_1024", lambda: im.resize((1024, 1024), Image.LANCZOS))

    def normalise():
        a = np.asarray(net, dtype=np.float32) / np.float32(255.0)
        return np.ascontiguousarray(((a - MEAN) / STD).transpose(2, 0, 1))[None]

    x = step("normalise", normalise)
    plane = step("inference", lambda: np.clip(x[0, 0] * STD[0] + MEAN[0], 0.0, 1.0)
                 if matte is None else matte + x[0, 0] * np.float32(0.0))

    def mask_back():
        small = Image.fromarray(np.rint(plane * 255.0).astype(np.uint8), "L")
        return small.resize(im.size, Image.BILINEAR)

    mask = step("mask_back", mask_back)

    def mask_url():
        buf = io.BytesIO()
        mask.save(buf, "PNG", compress_level=1)
        return "data:image/png;base64," + base64.b64encode(buf.getvalue()).decode("ascii")

    step("mask_png_base64", mask_url)
    step("putalpha", lambda: im.putalpha(mask))  # im is RGBA from here on

    def save_output():
        path = os.path.join(out_dir, "out." + fmt)
        if fmt == "jpg":
            flat = checkerboard(*im.size)
            flat.paste(im, (0, 0), im)
            flat.save(path, "JPEG", quality=95)
        elif fmt == "webp":
            im.save(path, "WEBP", lossless=True)  # quality 80, method 4
        else:
            im.save(path, "PNG", compress_level=9)

    step("save_output", save_output)

    def preview():
        im.resize((800, 600), Image.LANCZOS).save(os.path.join(out_dir, "preview.png"), "PNG",
                                                  compress_level=1)

    step("preview", preview)
    times["total"] = (time.perf_counter() - start) * 1000.0
    return times


def pipeline_runs(photo, repeats, out_dir):
    """{format: {step: [ms, ...]}} over `repeats` runs of each format."""
    results = {}
    for fmt in FORMATS:
        for _ in range(repeats):
            for step, ms in pipeline(photo, fmt, out_dir).items():
                results.setdefault(fmt, {}).setdefault(step, []).append(ms)
    return results


def run_benchmarks(bench, bench_filter, min_time=None, env=None):
    # Through a file: process_image writes its console lines to standard output.
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        args = [bench, f"--benchmark_filter={bench_filter}", f"--benchmark_out={out.name}",
                "--benchmark_out_format=json"]
        if min_time is not None:
            args.append(f"--benchmark_min_time={min_time}")
        subprocess.run(args, check=True, capture_output=True, env=env)
        return json.load(out)["benchmarks"]


def run_ours(bench, min_time):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}
    return {b["name"]: b["real_time"] * scale[b["time_unit"]]
            for b in run_benchmarks(bench, BENCH_FILTER, min_time)}


def run_our_pipeline(bench, photo):
    """{format: {"end_to_end": ms, step: ms, ...}} from our two pipeline benchmarks."""
    env = dict(os.environ, QUORV_BENCH_PHOTO=photo)
    env.pop("QUORV_BENCH_MODEL", None)
    results = {}
    for b in run_benchmarks(bench, PIPELINE_FILTER, env=env):
        if b.get("error_occurred"):
            sys.exit(f"{b['name']}: {b.get('error_message')}")
        fmt = FORMATS[int(b["name"].split("format:")[1].split("/")[0])]
        mine = results.setdefault(fmt, {})
        if b["name"].startswith("BM_ProcessImage12MP"):
            assert b["time_unit"] == "ms"
            mine["end_to_end"] = b["real_time"]
        else:
            for step in PIPELINE_STEPS:
                mine[step] = b[step]
            mine["total"] = sum(b[step] for step in PIPELINE_STEPS)
    return results


def run_inference_benchmarks(bench, photo, model):
    """{benchmark name: {counter: value}} of the inference benchmarks with the given network."""
    env = dict(os.environ, QUORV_BENCH_PHOTO=photo, QUORV_BENCH_MODEL=model)
    skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads",
            "iterations", "time_unit", "family_index", "per_family_instance_index", "cpu_time"}
    results = {}
    for b in run_benchmarks(bench, INFERENCE_FILTER, env=env):
        if b.get("error_occurred"):
            sys.exit(f"{b['name']}: {b.get('error_message')}")
        results[b["name"]] = {k: v for k, v in b.items()
                              if k not in skip and isinstance(v, (int, float))}
    return results


def print_inference(runs):
    """Medians over the rounds of every figure of the inference benchmarks."""
    print("\ninference with the real-size network (median of the rounds; ms, s or MB as named;"
          "\nmemory in MB above the process with the model loaded and idle):")
    for name in runs[0]:
        print(f"\n{name}")
        for key in runs[0][name]:
            values = [r[name][key] for r in runs if name in r and key in r[name]]
            print(f"  {key:24s} {statistics.median(values):12.2f}")


def check_photo(photo):
    """Whether `photo` decodes to the same pixels as Pillow's own encoding of the synthetic
    picture (the bytes differ: ours joins strips with restart markers)."""
    buf = io.BytesIO()
    synthetic_rgb().save(buf, "JPEG", quality=92)
    buf.seek(0)
    with Image.open(buf) as theirs, Image.open(photo) as ours:
        return theirs.tobytes() == ours.tobytes()


def print_pipeline(ours, theirs, label):
    """Per format: each step and the sum of steps, ours beside Pillow's, then end to end."""
    def row(label, mine, pil):
        ratio = f"{mine / pil:12.3f}" if pil else f"{'-':>12s}"
        pil_text = f"{pil:10.1f}" if pil else f"{'-':>10s}"
        print(f"{label:22s} {mine:9.1f} {pil_text} {ratio}")

    for fmt in FORMATS:
        mine, pil = ours[fmt], theirs[fmt]
        print(f"\n{label}, {fmt} output")
        print(f"{'pipeline':22s} {'ours ms':>9s} {'Pillow ms':>10s} {'ours/Pillow':>12s}")
        for step in PIPELINE_STEPS + ["total"]:
            label = "sum of steps" if step == "total" else step
            row(label, statistics.median(mine[step]),
                statistics.median(pil[step]) if step in pil else None)
        row("end to end", statistics.median(mine["end_to_end"]), statistics.median(pil["total"]))
    print("\nSteps: BM_PipelineSteps12MP/format:N (0 png, 1 jpg, 2 webp), the network replaced as "
          "in Pillow's.\nEnd to end: BM_ProcessImage12MP/format:N, process_image with the test "
          "model; Pillow's\nis one clock around its whole pipeline.")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--compare", metavar="BENCH", help="path of the quorv_bench binary")
    ap.add_argument("--repeats", type=int, default=5, help="Pillow runs per step and round")
    ap.add_argument("--rounds", type=int, default=3,
                    help="alternations of ours and Pillow (compare mode); medians are reported")
    ap.add_argument("--pipeline-repeats", type=int, default=1,
                    help="Pillow pipeline runs per format and round")
    ap.add_argument("--only", choices=["steps", "pipeline"],
                    help="measure only the single steps or only the pipeline")
    ap.add_argument("--real-photo", metavar="JPEG",
                    help="also run the pipeline on this photograph (compare mode)")
    ap.add_argument("--model", metavar="ONNX",
                    help="also run the inference benchmarks with this network (compare mode)")
    args = ap.parse_args()

    print(f"Pillow {Image.__version__}, numpy {np.__version__}, input {W}x{H}", flush=True)
    with tempfile.TemporaryDirectory(prefix="quorv-pillow-") as tmp:
        photo = os.path.join(tmp, "photo.jpg")
        if not args.compare:
            if args.only != "pipeline":
                for step, (median, best) in pillow_steps(args.repeats).items():
                    print(f"{step:20s} median {median:9.1f} ms   min {best:9.1f} ms")
            if args.only != "steps":
                synthetic_jpeg(photo)
                runs = pipeline_runs(photo, max(1, args.pipeline_repeats), tmp)
                print(f"\n{'pipeline step':22s} " + " ".join(f"{fmt:>9s}" for fmt in FORMATS))
                for step in PIPELINE_STEPS[:1] + PIPELINE_STEPS[2:] + ["total"]:
                    print(f"{step:22s} " + " ".join(
                        f"{statistics.median(runs[fmt][step]):9.1f}" for fmt in FORMATS))
            return 0
        return compare(args, photo, tmp)


def compare(args, photo, tmp):
    ours, theirs = {}, {}
    photos = {"synthetic photo": photo}
    if args.real_photo:
        photos["real photo"] = args.real_photo
    our_pipeline = {label: {fmt: {} for fmt in FORMATS} for label in photos}
    their_pipeline = {label: {fmt: {} for fmt in FORMATS} for label in photos}
    inference = []
    for r in range(args.rounds):
        print(f"round {r + 1}/{args.rounds}", file=sys.stderr, flush=True)
        if args.only != "pipeline":
            for name, ms in run_ours(args.compare, 0.5).items():
                ours.setdefault(name, []).append(ms)
            for step, (median, _) in pillow_steps(args.repeats).items():
                theirs.setdefault(step, []).append(median)
        if args.only != "steps":
            # The first run of our benchmark writes the synthetic photo; Pillow reads the same
            # file.
            for label, path in photos.items():
                for fmt, steps in run_our_pipeline(args.compare, path).items():
                    for step, ms in steps.items():
                        our_pipeline[label][fmt].setdefault(step, []).append(ms)
                for fmt, steps in pipeline_runs(path, max(1, args.pipeline_repeats), tmp).items():
                    for step, ms in steps.items():
                        their_pipeline[label][fmt].setdefault(step, []).append(
                            statistics.median(ms))
        if args.model:
            inference.append(run_inference_benchmarks(args.compare, photo, args.model))

    if args.only != "steps":
        same = check_photo(photo)
        print(f"photo: {os.path.getsize(photo)} bytes, written by our benchmark; it decodes to "
              f"{'the same pixels as' if same else 'OTHER pixels than'} Pillow's own encoding")
    if args.only != "pipeline":
        print(f"{'step':20s} {'ours':44s} {'ours ms':>9s} {'Pillow ms':>10s} {'ours/Pillow':>12s}"
              "  note")
        for step, name, note in PAIRS:
            pil = statistics.median(theirs[step])
            if name not in ours:
                print(f"{step:20s} {'(not built)':44s} {'-':>9s} {pil:10.1f} {'-':>12s}")
                continue
            mine = statistics.median(ours[name])
            print(f"{step:20s} {name:44s} {mine:9.1f} {pil:10.1f} {mine / pil:12.3f}  {note}")
    if args.only != "steps":
        for label in photos:
            print_pipeline(our_pipeline[label], their_pipeline[label], label)
    if inference:
        print_inference(inference)
    return 0


if __name__ == "__main__":
    sys.exit(main())
