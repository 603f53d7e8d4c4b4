// Shared helpers of the model tests: fixture paths, pictures whose matte the fixture models
// predict, and a capture of one log target's records.
#pragma once

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "imaging/image.hpp"
#include "util/log.hpp"

namespace quorv::testing {

inline std::string model_fixture(const std::string& name) {
  return std::string(QUORV_FIXTURES_DIR) + "/models/" + name + ".onnx";
}

// Random samples in every channel; the fixture models turn the red (or grey) channel into
// the matte.
inline Image random_image(uint32_t w, uint32_t h, Layout layout, unsigned seed, uint8_t depth = 8) {
  Image im = Image::blank(w, h, layout, depth);
  std::mt19937 rng(seed);
  for (auto& s : im.px8)
    s = static_cast<uint8_t>(rng());
  for (auto& s : im.px16)
    s = static_cast<uint16_t>(rng());
  return im;
}

// Channel 0 of an 8-bit image, row-major.
inline std::vector<uint8_t> first_channel(const Image& im) {
  std::vector<uint8_t> out;
  out.reserve(size_t{im.width} * im.height);
  for (size_t i = 0; i < im.px8.size(); i += im.channels())
    out.push_back(im.px8[i]);
  return out;
}

// Records of one log target while alive, at the given level filter.
class LogCapture {
 public:
  explicit LogCapture(const std::string& target,
                      spdlog::level::level_enum level = spdlog::level::info)
      : logger_(log_target(target)), sink_(std::make_shared<Sink>()), old_(logger_->level()) {
    logger_->sinks().push_back(sink_);
    logger_->set_level(level);
  }
  ~LogCapture() {
    auto& sinks = logger_->sinks();
    std::erase(sinks, sink_);
    logger_->set_level(old_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> messages() const {
    std::lock_guard lock(sink_->mu);
    return sink_->messages;
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    std::mutex mu;
    std::vector<std::string> messages;
    void sink_it_(const spdlog::details::log_msg& m) override {
      std::lock_guard lock(mu);
      messages.emplace_back(m.payload.data(), m.payload.size());
    }
    void flush_() override {}
  };

  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<Sink> sink_;
  spdlog::level::level_enum old_;
};

}  // namespace quorv::testing
