// The two URL schemes of the web view: the app scheme serves the embedded interface files
// (quorv://localhost/...), the file scheme serves local files by their percent-encoded path
// (quorv-file://localhost/<encoded path>) to the embedded page only, GET of regular files only.
//
// Threads: main thread (WebKit calls the handlers there).
#pragma once

#include <webkit2/webkit2.h>

#include "config/context.hpp"

namespace quorv::shell {

// `context` must outlive the web context.
void register_schemes(WebKitWebContext* web_context, const config::AppContext& context);

}  // namespace quorv::shell
