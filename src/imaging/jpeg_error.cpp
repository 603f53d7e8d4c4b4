#include "imaging/jpeg_error.hpp"

namespace quorv {
namespace {

[[noreturn]] void jump_back(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->text);
  std::longjmp(err->jump, 1);
}

void on_message(j_common_ptr cinfo, int level) {
  // The decoder needed entropy data that is not there (the file ends early or a marker cuts a
  // scan short): the rest would be painted grey, so the file counts as damaged. Running out of
  // bytes alone (JWRN_JPEG_EOF) is not: the decoder reads ahead, so a file that lacks only its
  // end marker warns too while every pixel is present. Other corrupt-data warnings are
  // tolerated, as viewers tolerate them.
  if (level == -1 && cinfo->err->msg_code == JWRN_HIT_MARKER) jump_back(cinfo);
}

}  // namespace

jpeg_error_mgr* jpeg_error_manager(JpegErrorManager& err) {
  jpeg_error_mgr* pub = jpeg_std_error(&err.pub);
  pub->error_exit = jump_back;
  pub->emit_message = on_message;
  err.text[0] = '\0';
  return pub;
}

}  // namespace quorv
