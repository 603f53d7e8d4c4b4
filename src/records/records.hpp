// The records that carry the image commands' data across the bridge: the arguments of
// process_image and generate_thumbnail, and the reply of process_image. Plain values that
// own their texts; member names are the JSON keys.
//
// Threads: any; no shared state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorv {

struct MattingSettings {
  std::string mode;          // "background" inverts the mask
  std::string outputFormat;  // "jpg"/"jpeg", "webp", anything else PNG
  uint32_t quality = 0;      // JPEG quality, clamped when used
  std::string bgType;        // "color", "checkerboard", otherwise white
  std::optional<std::string> bgColor;
  std::optional<std::string> bgImageUrl;  // accepted, unused by the backend
  std::optional<uint32_t> bgOpacity;      // accepted, unused by the backend
  std::optional<uint32_t> targetWidth;
  std::optional<uint32_t> targetHeight;
  bool maintainAspectRatio = false;

  bool operator==(const MattingSettings&) const = default;
};

// Where and how a run writes its files. Only the object form carries these members; each
// absent one keeps the fixed behaviour (Downloads/quorv_output, existing files replaced).
struct ProcessParams {
  std::string filePath;
  MattingSettings settings;
  std::optional<std::string> outputDir;  // absent or empty: the default output folder
  std::optional<bool> overwrite;         // false: write under the first free name
  std::optional<bool> useCache;          // true: write into the cache folder instead

  bool operator==(const ProcessParams&) const = default;
};

struct ThumbnailParams {
  std::string path;
  uint32_t max_size = 0;  // the one snake_case key of the bridge records

  bool operator==(const ThumbnailParams&) const = default;
};

struct ProcessResult {
  std::string outputPath;
  uint32_t width = 0;
  uint32_t height = 0;
  std::string format;     // "png", "jpg" or "webp"
  uint64_t fileSize = 0;  // 0 when the written file's size cannot be read
  std::string previewPath;
  std::optional<std::string> maskDataUrl;

  bool operator==(const ProcessResult&) const = default;
};

}  // namespace quorv
