/*
 * Loads a model file into the slot. A path that stat cannot read fails first. The path and the
 * file's size are logged only when info records are enabled. load_birefnet_session then does the
 * load, and its error is wrapped in the command's message.
 */
#include "models/model_init.hpp"

#include <cstdint>

#include "models/file_metadata.hpp"
#include "models/session_loader.hpp"
#include "util/debug_text.hpp"
#include "util/log.hpp"

namespace quorv {
namespace {

// The size is in whole MiB rounded down: a 1.9 MiB file logs 1, and a file that cannot be read
// logs 0.
uint64_t size_in_whole_mib(const std::string& path) {
  const auto st = models::file_metadata(path);
  return st ? static_cast<uint64_t>(st->st_size) / (1024 * 1024) : 0;
}

}  // namespace

Result<void> init_model(const std::string& model_path, ModelSlot& slot) {
  if (!models::file_metadata(model_path)) {
    return fail("模型文件不存在: " + debug_quote(model_path));
  }
  auto log = log_target("quorv_desktop::models");
  // The level is checked once, so the size lookup happens only when it will be logged.
  const bool info = log->should_log(spdlog::level::info);
  if (info) {
    log->info("开始加载模型到内存...");
    log->info("模型路径: {}", debug_quote(model_path));
    log->info("模型大小: {} MB", size_in_whole_mib(model_path));
  }
  auto loaded = load_birefnet_session(model_path, slot);
  if (info) log->info("BiRefNet 模型初始化{}", loaded ? "成功" : "失败");
  if (!loaded) return fail("模型初始化失败: " + loaded.error());
  return {};
}

bool is_model_loaded(ModelSlot& slot) {
  return slot.holds_model();
}

}  // namespace quorv
