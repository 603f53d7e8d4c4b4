// The size a picture declares in its first bytes, read from the content (as a web view reads
// it), not from the file name: PNG, JPEG, GIF, BMP and WebP.
//
// Threads: any; pure functions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace quorv {

struct PictureSize {
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t pixels() const { return uint64_t{width} * height; }
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// None when the bytes are no picture of those formats or end before its size.
std::optional<PictureSize> picture_size(std::span<const uint8_t> head);

// picture_size of the file's first 64 KiB; none when it cannot be read.
std::optional<PictureSize> picture_size_of_file(const std::filesystem::path& path);

}  // namespace quorv
