// A copy of a picture file small enough for the web view to decode at once: the view shows a
// large photo through it instead of decoding the whole file on the page's main thread.
//
// Threads: any; no shared state. Decoding and resampling take whole seconds for the largest
// pictures, so callers keep it off the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace quorv {

struct DisplayPicture {
  std::vector<uint8_t> bytes;     // the encoded picture
  std::string_view content_type;  // "image/jpeg" or "image/png"
  uint32_t width = 0;             // the encoded picture's size
  uint32_t height = 0;
  uint32_t full_width = 0;  // the upright size of the whole picture in the file
  uint32_t full_height = 0;
};

// The picture of `path` decoded by our own decoders (the errors are theirs: "Failed to open
// image: ..." or "Failed to decode image: ..."), fitted into a box of max_side x max_side with
// its aspect kept (a smaller picture keeps its size), 8 bits per channel. Pictures with alpha
// become a PNG (zlib's fastest level): the view must show the transparency. Opaque ones become
// a JPEG at quality 90, which encodes and decodes several times faster than a PNG of a photo
// and cannot be told apart from it at the view's scale. The resampling takes at most
// `max_threads` of the compute pool's threads (0: every core).
Result<DisplayPicture> make_display_picture(const std::filesystem::path& path, uint32_t max_side,
                                            unsigned max_threads = 0);

}  // namespace quorv
