#!/usr/bin/python3
"""Writes the tiny ONNX models the tests use in place of the real matting network.

Every model takes "input_image" (float, 1x3x1024x1024, already normalised with the ImageNet
mean and deviation) and undoes the normalisation of the red plane, so a test can predict the
matte exactly from the picture it feeds in:

  valid.onnx        output_image = clip(red * 0.229 + 0.485, 0, 1)   -> red / 255
  logits.onnx       output_image = (red / 255 - 0.5) * 20            -> values in [-10, 10]
  wrong_input.onnx  input named "image"
  wrong_output.onnx output named "mask"
  int_output.onnx   output_image cast to int64
  small_output.onnx output_image of 1x1x512x512
  two_planes.onnx   output_image of 1x2x1024x1024, the first plane as in valid.onnx

Run: tools/gen_fixtures.py tests/fixtures/models
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

S = 1024
MEAN_R = np.float32(0.485)
STD_R = np.float32(0.229)


def const(name, values, dtype=np.float32):
    return numpy_helper.from_array(np.array(values, dtype=dtype), name)


def red_unit(nodes, inits, src):
    """Appends nodes computing red/255 (1x1xSxS) from the normalised input; returns its name."""
    inits += [const("starts", [0], np.int64), const("ends", [1], np.int64),
              const("axes", [1], np.int64), const("std_r", [STD_R]), const("mean_r", [MEAN_R])]
    nodes += [helper.make_node("Slice", [src, "starts", "ends", "axes"], ["red_n"]),
              helper.make_node("Mul", ["red_n", "std_r"], ["red_s"]),
              helper.make_node("Add", ["red_s", "mean_r"], ["red_u"])]
    return "red_u"


def clipped(nodes, inits, src):
    inits += [const("lo", 0.0), const("hi", 1.0)]
    nodes.append(helper.make_node("Clip", [src, "lo", "hi"], ["unit"]))
    return "unit"


def build(kind):
    in_name = "image" if kind == "wrong_input" else "input_image"
    out_name = "mask" if kind == "wrong_output" else "output_image"
    nodes, inits = [], []
    x = red_unit(nodes, inits, in_name)
    out_type, out_shape = TensorProto.FLOAT, [1, 1, S, S]
    if kind == "logits":
        inits += [const("half", [0.5]), const("gain", [20.0])]
        nodes += [helper.make_node("Sub", [x, "half"], ["centred"]),
                  helper.make_node("Mul", ["centred", "gain"], [out_name])]
    else:
        y = clipped(nodes, inits, x)
        if kind == "int_output":
            nodes.append(helper.make_node("Cast", [y], [out_name], to=TensorProto.INT64))
            out_type = TensorProto.INT64
        elif kind == "small_output":
            inits += [const("s_starts", [0, 0], np.int64), const("s_ends", [512, 512], np.int64),
                      const("s_axes", [2, 3], np.int64)]
            nodes.append(helper.make_node("Slice", [y, "s_starts", "s_ends", "s_axes"], [out_name]))
            out_shape = [1, 1, 512, 512]
        elif kind == "two_planes":
            inits.append(const("minus_one", [-1.0]))
            nodes += [helper.make_node("Mul", [y, "minus_one"], ["negated"]),
                      helper.make_node("Concat", [y, "negated"], [out_name], axis=1)]
            out_shape = [1, 2, S, S]
        else:
            nodes.append(helper.make_node("Identity", [y], [out_name]))
    graph = helper.make_graph(
        nodes, kind, [helper.make_tensor_value_info(in_name, TensorProto.FLOAT, [1, 3, S, S])],
        [helper.make_tensor_value_info(out_name, out_type, out_shape)], inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)],
                              producer_name="quorv-fixtures")
    model.ir_version = 7
    onnx.checker.check_model(model)
    return model


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "tests/fixtures/models"
    os.makedirs(out, exist_ok=True)
    for kind in ["valid", "logits", "wrong_input", "wrong_output", "int_output", "small_output",
                 "two_planes"]:
        onnx.save(build(kind), os.path.join(out, kind + ".onnx"))


if __name__ == "__main__":
    main()
