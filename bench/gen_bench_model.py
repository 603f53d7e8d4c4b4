#!/usr/bin/python3
"""Writes a real-size stand-in for the matting network: about 44 million parameters in the
program's tensor contract (input "input_image" float 1x3x1024x1024, output "output_image" float
1x1x1024x1024 with values in 0..1), for the inference benchmarks. The weights are random
(fixed seed); only the size of the work and of the buffers matters.

Shape of the network: a strided convolution encoder down to 32 x 32 x 512, a stack of 3 x 3
convolutions there (most of the parameters and of the time), and a decoder that goes back up
to the full 1024 x 1024 through a skip connection at 256 x 256, so that the run has full-size
activations as the real network has.

Run: bench/gen_bench_model.py OUT.onnx [SIZE_MB]   (about 175 MB by default; keep it out of
the repository). With SIZE_MB the stack at 32 x 32 grows until the file is about that large (a
900 MB file has the real network's size on disk, for the model-load benchmark).
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

S = 1024
DEEP_BLOCKS = 18
HIGH_RES_BLOCKS = 6


def main():
    out = sys.argv[1]
    deep_blocks = DEEP_BLOCKS
    if len(sys.argv) > 2:
        # Each 3 x 3 convolution at 512 channels holds 512 * 512 * 9 + 512 floats.
        block_mb = (512 * 512 * 9 + 512) * 4 / 1e6
        deep_blocks = max(DEEP_BLOCKS, DEEP_BLOCKS + round((float(sys.argv[2]) - 178) / block_mb))
    rng = np.random.default_rng(7)
    nodes, inits = [], []
    count = [0]

    def conv(src, cin, cout, k, stride, relu=True):
        i = len(nodes)
        w = (rng.standard_normal((cout, cin, k, k), dtype=np.float32)
             * np.float32(np.sqrt(2.0 / (cin * k * k))))
        b = np.zeros(cout, np.float32)
        inits.append(numpy_helper.from_array(w, f"w{i}"))
        inits.append(numpy_helper.from_array(b, f"b{i}"))
        count[0] += w.size + b.size
        pad = k // 2
        nodes.append(helper.make_node("Conv", [src, f"w{i}", f"b{i}"], [f"c{i}"],
                                      kernel_shape=[k, k], strides=[stride, stride],
                                      pads=[pad] * 4))
        if not relu:
            return f"c{i}"
        nodes.append(helper.make_node("Relu", [f"c{i}"], [f"r{i}"]))
        return f"r{i}"

    def upsample(src, factor):
        name = f"u{len(nodes)}"
        scales = f"{name}_scales"
        inits.append(numpy_helper.from_array(
            np.array([1, 1, factor, factor], np.float32), scales))
        nodes.append(helper.make_node("Resize", [src, "", scales], [name], mode="linear"))
        return name

    x = conv("input_image", 3, 32, 3, 2)  # 512
    for _ in range(HIGH_RES_BLOCKS):
        x = conv(x, 32, 32, 3, 1)
    skip = conv(x, 32, 64, 3, 2)  # 256
    for _ in range(HIGH_RES_BLOCKS):
        skip = conv(skip, 64, 64, 3, 1)
    x = conv(skip, 64, 128, 3, 2)  # 128
    x = conv(x, 128, 256, 3, 2)  # 64
    x = conv(x, 256, 512, 3, 2)  # 32
    for _ in range(deep_blocks):
        x = conv(x, 512, 512, 3, 1)
    x = conv(x, 512, 64, 1, 1)
    x = upsample(x, 8.0)  # 256
    nodes.append(helper.make_node("Add", [x, skip], ["joined"]))
    x = conv("joined", 64, 32, 3, 1)
    x = upsample(x, 4.0)  # 1024
    x = conv(x, 32, 16, 3, 1)
    x = conv(x, 16, 1, 1, 1, relu=False)
    nodes.append(helper.make_node("Sigmoid", [x], ["output_image"]))

    graph = helper.make_graph(
        nodes, "bench_matting",
        [helper.make_tensor_value_info("input_image", TensorProto.FLOAT, [1, 3, S, S])],
        [helper.make_tensor_value_info("output_image", TensorProto.FLOAT, [1, 1, S, S])], inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)],
                              producer_name="quorv-bench")
    model.ir_version = 7
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    tmp = out + ".part"
    onnx.save(model, tmp)
    os.replace(tmp, out)
    print(f"{out}: {count[0] / 1e6:.1f} M parameters")


if __name__ == "__main__":
    main()
