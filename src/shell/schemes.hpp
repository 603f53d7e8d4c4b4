// The two URL schemes of the web view: the app scheme serves the embedded interface files
// (quorv://localhost/...), the file scheme serves local files by their percent-encoded path
// (quorv-file://localhost/<encoded path>) to the embedded page only, GET of regular files only.
// A file URL with "?fit=N" asks for the picture fitted into an N x N box: one that fits is
// served as it is, any other is decoded and scaled on the runtime's blocking pool and answered
// as a JPEG (opaque) or PNG (alpha) with its whole size in X-Picture-Width and -Height, or
// with 415 and the decoder's text. A file URL with "?samples" is answered with the picture's
// samples (application/x-quorv-rgba) when the program has just written that file and it is
// unchanged (a run's preview), else with the file as it is. The page may POST bytes to
// quorv://localhost/.stage (a composite's samples, for save_composite): they are read off the
// main thread, kept in the staged bytes and answered with their token.
//
// Threads: main thread (WebKit calls the handlers there; fitted copies are finished there).
#pragma once

#include <webkit2/webkit2.h>

#include "config/context.hpp"
#include "platform/app_handle.hpp"

namespace quorv::shell {

// `context` must outlive the web context, `handle` the requests it is handed: its runtime
// makes the fitted copies, its recent pictures answer the requests for samples.
void register_schemes(WebKitWebContext* web_context, const config::AppContext& context,
                      AppHandle& handle);

}  // namespace quorv::shell
