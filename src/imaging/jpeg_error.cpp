#include "imaging/jpeg_error.hpp"

namespace quorv {
namespace {

[[noreturn]] void jump_back(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->text);
  std::longjmp(err->jump, 1);
}

void on_message(j_common_ptr cinfo, int level) {
  // A file that ends early would otherwise decode with its missing part painted grey; treat it
  // as damaged. Other corrupt-data warnings are tolerated as every viewer tolerates them.
  if (level == -1 && cinfo->err->msg_code == JWRN_JPEG_EOF) jump_back(cinfo);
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
