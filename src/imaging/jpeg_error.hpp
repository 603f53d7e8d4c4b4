// The libjpeg error manager shared by the JPEG decoder and encoder: it formats the library's
// message into a plain buffer and longjmps back to the setjmp of the small C-style function
// that made the failing call, so no jump ever crosses a frame with a live destructor.
//
// Threads: any; one manager per codec object.
#pragma once

// clang-format off
#include <cstddef>
#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace quorv {

struct JpegErrorManager {
  jpeg_error_mgr pub;  // first, so the library's pointer converts back to this struct
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};

// Sets up `err` and returns the pointer a jpeg_*_struct's `err` member takes.
jpeg_error_mgr* jpeg_error_manager(JpegErrorManager& err);

}  // namespace quorv
