/*
 * Takes one decoded image through the model: resize to the square input, convert to 8-bit RGB,
 * normalise into planar floats, run the session, pick the output named output_image, and resample
 * its plane back to the image's height x width as bytes. infer_mask runs all of this inside
 * with_model, under the slot's lock. infer_and_return_memory unmaps the allocator's idle blocks
 * whether the run returns or throws. run_inference checks the slot first, then turns the bytes
 * into 0..1 floats.
 */
#include "models/inference.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/convert.hpp"
#include "imaging/resample.hpp"
#include "models/bilinear.hpp"
#include "models/network_input.hpp"
#include "models/ort_allocator.hpp"
#include "models/output_plane.hpp"
#include "util/console_line.hpp"
#include "util/huge_pages.hpp"
#include "util/log.hpp"

namespace quorv {
namespace {

constexpr const char* kInputName = "input_image";
constexpr const char* kOutputName = "output_image";

// The tensor is built over input's own buffer, so input must stay alive until Run returns. Every
// declared output is requested, in the order of output_names.
std::vector<Ort::Value> run_session(ModelSession& s, SampleVector<float>& input, uint32_t size) {
  const std::array<int64_t, 4> shape{1, 3, size, size};
  const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  Ort::Value tensor = Ort::Value::CreateTensor<float>(memory, input.data(), input.size(),
                                                      shape.data(), shape.size());
  std::vector<const char*> outputs;
  outputs.reserve(s.output_names.size());
  for (const std::string& name : s.output_names)
    outputs.push_back(name.c_str());
  const char* inputs[] = {kInputName};
  return s.session.Run(Ort::RunOptions{nullptr}, inputs, &tensor, 1, outputs.data(),
                       outputs.size());
}

Result<ByteGrid> infer_locked(Image image, BiRefNetModel& model) {
  auto log = log_target("quorv_desktop::models::birefnet");
  const uint32_t size = model.input_size;
  const uint32_t width = image.width, height = image.height;
  log->info("原始图片尺寸: {}x{}", width, height);

  SampleVector<float> input;
  {
    // Scoped so the resized RGB copy is released before the session runs, leaving only the float
    // input alive.
    const Image rgb = to_rgb8(resize_exact(image, size, size));
    image = Image{};  // the decoded picture is no longer needed; free it before the run
    input = normalised_input(rgb, model.mean, model.std_dev);
  }
  try {
    std::vector<Ort::Value> outputs = run_session(model.session, input, size);
    const auto& names = model.session.output_names;
    const auto found = std::find(names.begin(), names.end(), kOutputName);
    // Outputs come back in the order they were requested, so the name's position in output_names
    // is its index in outputs. The second test guards against a shorter output list.
    if (found == names.end() || static_cast<size_t>(found - names.begin()) >= outputs.size()) {
      return fail("the model has no output named `output_image`");
    }
    Ort::Value& output = outputs[found - names.begin()];
    // The shape is logged before its size is judged, so a plane too small still shows it.
    auto shape = float_output_shape(output);
    if (!shape) return std::move(shape).take_error();
    log->info("输出形状: {}", *shape);
    auto plane = read_output_plane(output, size);
    if (!plane) return std::move(plane).take_error();
    // Rows are the image height and columns its width.
    return resample_plane_to_bytes(plane->view(), height, width);
  } catch (const Ort::Exception& e) {
    return fail(e.what());
  }
}

Result<ByteGrid> infer_and_return_memory(Image image, BiRefNetModel& model) {
  auto mask = [&]() -> Result<ByteGrid> {
    try {
      return infer_locked(std::move(image), model);
    } catch (...) {
      return_session_memory();
      throw;
    }
  }();
  // The run's working memory goes back to the system now that its output is read.
  return_session_memory();
  return mask;
}

}  // namespace

Result<ByteGrid> infer_mask(Image image, ModelSlot& slot) {
  return slot.with_model(
      [&](BiRefNetModel& model) { return infer_and_return_memory(std::move(image), model); });
}

Result<AlphaMask> run_inference(Image image, ModelSlot& slot) {
  console_line("[Inference] Starting BiRefNet inference for " + std::to_string(image.width) + "x" +
               std::to_string(image.height) + " image");
  // This reads the flag without the lock; infer_mask checks again under it.
  if (!slot.holds_model()) return fail("模型未初始化，请先加载模型");
  FloatGrid unit;
  {
    auto mask = infer_mask(std::move(image), slot);
    if (!mask) return fail("推理失败: " + mask.error());
    unit = bytes_to_unit_floats(*mask);
  }  // the 8-bit mask is released here
  return_free_memory();
  console_line("[Inference] Inference complete, mask shape: " + std::to_string(unit.rows) + "x" +
               std::to_string(unit.cols));
  // AlphaMask takes the width first, so cols comes before rows.
  return AlphaMask{unit.cols, unit.rows, std::move(unit.values)};
}

}  // namespace quorv
