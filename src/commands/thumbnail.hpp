// Small PNG pictures of image files for the task list, as data URLs.
//
// Threads: any (the command runs it on the blocking pool, one request at a time, and its
// look-ahead a few files at a time there too).
#pragma once

#include <string>

#include "records/records.hpp"
#include "util/result.hpp"

namespace quorv {

// "data:image/png;base64,..." of the image fitted to max_size on its longer side, or the
// decoding error, "Failed to resize image: {}" or "Failed to encode thumbnail: {}".
Result<std::string> generate_thumbnail(const ThumbnailParams& params);

}  // namespace quorv
