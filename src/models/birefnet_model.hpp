// The loaded segmentation model: its inference session and the fixed pre-processing
// constants of the network. Move-only; releasing it releases the session.
//
// Threads: used only under the model slot's lock (model_slot.hpp).
#pragma once

#include <onnxruntime_cxx_api.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorv {

struct ModelSession {
  Ort::Session session{nullptr};
  // Every output the model declares, read once at load; each run requests all of them.
  std::vector<std::string> output_names;
};

struct BiRefNetModel {
  ModelSession session;
  uint32_t input_size = 1024;                            // side of the square network input
  std::array<float, 3> mean{0.485f, 0.456f, 0.406f};     // R, G, B
  std::array<float, 3> std_dev{0.229f, 0.224f, 0.225f};  // R, G, B
};

}  // namespace quorv
