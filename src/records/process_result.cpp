#include "records/process_result.hpp"

#include <nlohmann/json.hpp>

#include "util/json_describe.hpp"

namespace quorv {

// Non-UTF-8 bytes in a text (a path from a foreign file system) become U+FFFD instead of
// failing; see to_json_text.
std::string serialize_process_result(const ProcessResult& r) {
  nlohmann::ordered_json out;
  out["outputPath"] = r.outputPath;
  out["width"] = r.width;
  out["height"] = r.height;
  out["format"] = r.format;
  out["fileSize"] = r.fileSize;
  out["previewPath"] = r.previewPath;
  out["maskDataUrl"] = r.maskDataUrl ? nlohmann::ordered_json(*r.maskDataUrl) : nullptr;
  return to_json_text(out);
}

}  // namespace quorv
