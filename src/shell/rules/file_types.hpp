// Content types of local files served to the page, by extension (letter case ignored).
// Markup is never typed as a document: a local file must not run as a page.
//
// Threads: any.
#pragma once

#include <string_view>

namespace quorv::shell {

std::string_view content_type_for_file(std::string_view path);

}  // namespace quorv::shell
