// process_image's reply text: compact, declaration order, escapes, null for no mask.
#include <gtest/gtest.h>

#include "records/process_result.hpp"

namespace quorv {
namespace {

// The largest 64-bit unsigned value is used for fileSize to show that it is written as an exact
// integer, with no floating-point rounding and no sign.
TEST(SerializeProcessResult, WritesMembersInDeclarationOrder) {
  ProcessResult r{
      "/out/a_matting.png",        640, 480, "png", 18446744073709551615ull, "/out/a_preview.png",
      "data:image/png;base64,AAAA"};
  EXPECT_EQ(serialize_process_result(r),
            R"({"outputPath":"/out/a_matting.png","width":640,"height":480,"format":"png",)"
            R"("fileSize":18446744073709551615,"previewPath":"/out/a_preview.png",)"
            R"("maskDataUrl":"data:image/png;base64,AAAA"})");
}

TEST(SerializeProcessResult, AbsentMaskIsNullAndTextsAreEscaped) {
  ProcessResult r{"C:\\out\\\"q\".png", 1, 2, "jpg", 0, "图\t\n.png", std::nullopt};
  EXPECT_EQ(serialize_process_result(r),
            R"({"outputPath":"C:\\out\\\"q\".png","width":1,"height":2,"format":"jpg",)"
            R"("fileSize":0,"previewPath":"图\t\n.png","maskDataUrl":null})");
}

// An invalid byte in a path is written as U+FFFD, whose UTF-8 bytes the test searches for, instead
// of making serialization throw.
TEST(SerializeProcessResult, InvalidUtf8InAPathDoesNotThrow) {
  ProcessResult r{"/a/\xff.png", 1, 1, "png", 1, "/p", std::nullopt};
  const std::string text = serialize_process_result(r);
  EXPECT_NE(text.find("\"/a/\xEF\xBF\xBD.png\""), std::string::npos) << text;
}

}  // namespace
}  // namespace quorv
