#include "records/process_result.hpp"

#include <nlohmann/json.hpp>

#include "util/json_describe.hpp"

namespace quorv {
namespace {

// Quotes, backslashes and control characters escaped; other characters as they are. Bytes
// that are not UTF-8 (a path from a foreign file system) become U+FFFD instead of failing.
std::string json_string(const std::string& text) {
  return to_json_text(nlohmann::json(text));
}

}  // namespace

std::string serialize_file_size_field(uint64_t size) {
  return std::to_string(size);
}

std::string serialize_process_result(const ProcessResult& r) {
  std::string out = "{\"outputPath\":";
  out += json_string(r.outputPath);
  out += ",\"width\":" + std::to_string(r.width);
  out += ",\"height\":" + std::to_string(r.height);
  out += ",\"format\":" + json_string(r.format);
  out += ",\"fileSize\":" + serialize_file_size_field(r.fileSize);
  out += ",\"previewPath\":" + json_string(r.previewPath);
  out += ",\"maskDataUrl\":";
  out += r.maskDataUrl ? json_string(*r.maskDataUrl) : "null";
  out += '}';
  return out;
}

}  // namespace quorv
