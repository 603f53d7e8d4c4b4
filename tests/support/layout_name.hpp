// Readable names of pixel layouts for test messages.
#pragma once

#include "imaging/image.hpp"

namespace quorv {

inline const char* layout_name(Layout l) {
  switch (l) {
    case Layout::Gray:
      return "Gray";
    case Layout::GrayAlpha:
      return "GrayAlpha";
    case Layout::Rgb:
      return "Rgb";
    case Layout::Rgba:
      return "Rgba";
  }
  return "?";
}

}  // namespace quorv
