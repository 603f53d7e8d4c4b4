#include "shell/schemes.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/staged_bytes.hpp"
#include "config/asset_serving.hpp"
#include "imaging/codec.hpp"
#include "imaging/display_picture.hpp"
#include "imaging/picture_size.hpp"
#include "imaging/recent_pictures.hpp"
#include "runtime/runtime.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/main_thread.hpp"
#include "shell/rules/file_types.hpp"
#include "shell/rules/origin.hpp"
#include "util/c_entry.hpp"
#include "util/log.hpp"

namespace quorv::shell {
namespace {

using Response = GObjectPtr<WebKitURISchemeResponse>;

// Samples: width x height RGBA pixels, 8 bits, not premultiplied, rows top to bottom; their
// size travels in X-Samples-Width and -Height.
constexpr const char* kSamplesContentType = "application/x-quorv-rgba";

// Which scheme answers: the file scheme's answers, errors included, are readable by the page,
// which lives on the other (app) origin.
enum class Scheme { app, file };

// A picture's size in a pair of headers ("X-Picture-" or "X-Samples-" with "Width" and
// "Height"): the whole picture's size for a smaller copy, the samples' own size for samples.
struct SizeHeaders {
  const char* prefix;
  uint32_t width = 0;
  uint32_t height = 0;
};

void finish(WebKitURISchemeRequest* request, Scheme scheme, GInputStream* stream, gint64 length,
            std::string_view content_type, int status, const char* reason,
            std::optional<SizeHeaders> size = std::nullopt) {
  Response response = Response::adopt(webkit_uri_scheme_response_new(stream, length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason);
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // Headers as well: without them the page's fetch() sees no Content-Type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  if (scheme == Scheme::file) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                                std::string(kAppOrigin).c_str());
  }
  if (size) {
    const std::string width = std::string(size->prefix) + "Width";
    const std::string height = std::string(size->prefix) + "Height";
    soup_message_headers_append(headers, width.c_str(), std::to_string(size->width).c_str());
    soup_message_headers_append(headers, height.c_str(), std::to_string(size->height).c_str());
    // Another origin's script sees only the safelisted headers unless told otherwise.
    soup_message_headers_append(headers, "Access-Control-Expose-Headers",
                                (width + ", " + height).c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_status(WebKitURISchemeRequest* request, Scheme scheme, int status, const char* reason) {
  auto empty = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new());
  finish(request, scheme, empty.get(), 0, "text/plain", status, reason);
}

// A stream over bytes that stay shared with others (a kept picture) until it is done.
template <class Bytes>
GObjectPtr<GInputStream> stream_of(std::shared_ptr<const Bytes> bytes) {
  using Held = std::shared_ptr<const Bytes>;
  auto held = std::make_unique<Held>(std::move(bytes));
  GBytesPtr owned(g_bytes_new_with_free_func(
      (*held)->data(), (*held)->size(),
      +[](gpointer p) { std::unique_ptr<Held> reclaimed(static_cast<Held*>(p)); }, held.get()));
  held.release();  // now owned by `owned`
  return GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(owned.get()));
}

GObjectPtr<GInputStream> stream_of(std::vector<std::uint8_t> bytes) {
  return stream_of(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

// A picture's samples, answered at once: the page puts them into a canvas without decoding.
void finish_samples(WebKitURISchemeRequest* request, const PictureSamples& samples) {
  const auto length = static_cast<gint64>(samples.rgba->size());
  auto stream = stream_of(samples.rgba);
  finish(request, Scheme::file, stream.get(), length, kSamplesContentType, 200, "OK",
         SizeHeaders{"X-Samples-", samples.width, samples.height});
}

bool is_get(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return method == nullptr || std::strcmp(method, "GET") == 0;
}

bool is_post(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return method != nullptr && std::strcmp(method, "POST") == 0;
}

bool requested_by_embedded_page(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  return uri != nullptr && is_app_url(uri);
}

// What the app scheme's handler is given: the assets it serves, and the runtime on which the
// bytes posted to it are read.
struct AppScheme {
  const config::AppContext& context;
  Runtime& runtime;
};

// Where the page posts bytes for a later call (a composite's samples; bridge/staged_bytes).
constexpr std::string_view kStagePath = "/.stage";

// Reads a posted body whole on the blocking pool, at most kDecodeLimitBytes: a picture's
// samples are never more. The request and the body are referenced for the wait and released
// on the main thread, where WebKit's objects live, once the request is finished there.
void stage_body(Runtime& runtime, WebKitURISchemeRequest* request) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) return finish_status(request, Scheme::app, 400, "Bad Request");
  g_object_ref(request);
  runtime.post_blocking([request, body]() noexcept {
    constexpr std::size_t kChunk = std::size_t{4} << 20;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    bool too_large = false;
    bool failed = false;
    try {
      while (true) {
        const std::size_t have = bytes->size();
        if (have > kDecodeLimitBytes) {
          too_large = true;
          break;
        }
        bytes->resize(have + kChunk);
        gsize got = 0;
        if (!g_input_stream_read_all(body, bytes->data() + have, kChunk, &got, nullptr, nullptr)) {
          failed = true;
          break;
        }
        bytes->resize(have + got);
        if (got < kChunk) break;
      }
    } catch (const std::bad_alloc&) {
      too_large = true;
    }
    post_to_main([request, body, bytes, too_large, failed]() mutable {
      auto held = GObjectPtr<WebKitURISchemeRequest>::adopt(request);
      auto stream = GObjectPtr<GInputStream>::adopt(body);
      if (too_large) return finish_status(held.get(), Scheme::app, 413, "Payload Too Large");
      if (failed) return finish_status(held.get(), Scheme::app, 400, "Bad Request");
      bytes->shrink_to_fit();
      const std::string token = staged_bytes().put(std::move(bytes));
      auto text = stream_of({token.begin(), token.end()});
      finish(held.get(), Scheme::app, text.get(), static_cast<gint64>(token.size()), "text/plain",
             200, "OK");
    });
  });
}

void serve_app(WebKitURISchemeRequest* request, gpointer data) {
  auto& scheme = *static_cast<AppScheme*>(data);
  const auto& context = scheme.context;
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string path = raw_path != nullptr ? raw_path : "";
  if (is_post(request) && path == kStagePath) {
    if (!requested_by_embedded_page(request)) {
      return finish_status(request, Scheme::app, 403, "Forbidden");
    }
    return stage_body(scheme.runtime, request);
  }
  if (!is_get(request)) return finish_status(request, Scheme::app, 405, "Method Not Allowed");
  auto served = config::serve_asset(context.assets, path);
  if (!served) {
    // A null C string would make the formatter throw out of this GLib callback.
    log_target("quorv_desktop::shell")->error("cannot serve {}: {}", path, served.error());
    return finish_status(request, Scheme::app, 500, "Internal Server Error");
  }
  const auto size = static_cast<gint64>(served->body.size());
  auto stream = stream_of(std::move(served->body));
  finish(request, Scheme::app, stream.get(), size, served->content_type, 200, "OK");
}

// A picture this many bytes long or longer is never handed to the page as it is for a fit:
// it would be read whole even when its header declares a small picture.
constexpr off_t kFitAsIsMaxBytes = 64 << 20;

// A fitted copy is made while the page draws: its resampling leaves most cores to the web
// process rather than taking every one.
constexpr unsigned kFitThreads = 2;

// Answers a display picture made on the blocking pool, back on the main thread. `request`
// carries a reference taken for the wait (WebKit lets a referenced request be finished
// later), so it stays a valid object however long the decode takes, also when its page has
// gone meanwhile; the reference is released on the main thread, where WebKit objects live.
Task<void> answer_display_picture(Runtime& runtime, WebKitURISchemeRequest* request,
                                  std::string path, uint32_t side) {
  auto make = [path = std::move(path), side]() noexcept -> Result<DisplayPicture> {
    try {
      return make_display_picture(path, side, kFitThreads);
    } catch (const std::exception& e) {
      return fail(std::string("Failed to decode image: ") + e.what());
    } catch (...) {
      return fail(std::string("Failed to decode image"));
    }
  };
  auto made = std::make_shared<Result<DisplayPicture>>(co_await runtime.spawn_blocking(make));
  post_to_main([request, made] {
    auto held = GObjectPtr<WebKitURISchemeRequest>::adopt(request);
    if (!*made) {
      // The decoder's text, for the console of the page that asked.
      const gint64 length = static_cast<gint64>(made->error().size());
      auto text = stream_of({made->error().begin(), made->error().end()});
      return finish(held.get(), Scheme::file, text.get(), length, "text/plain; charset=utf-8", 415,
                    "Unsupported Media Type");
    }
    DisplayPicture& picture = **made;
    const gint64 length = static_cast<gint64>(picture.bytes.size());
    const std::string type(picture.content_type);
    const SizeHeaders full{"X-Picture-", picture.full_width, picture.full_height};
    auto stream = stream_of(std::move(picture.bytes));
    finish(held.get(), Scheme::file, stream.get(), length, type, 200, "OK", full);
  });
}

void serve_file(WebKitURISchemeRequest* request, gpointer data) {
  if (!requested_by_embedded_page(request))
    return finish_status(request, Scheme::file, 403, "Forbidden");
  if (!is_get(request)) return finish_status(request, Scheme::file, 405, "Method Not Allowed");
  const char* url_path = webkit_uri_scheme_request_get_path(request);
  const std::string path = local_path_from_url_path(url_path != nullptr ? url_path : "");
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return finish_status(request, Scheme::file, 404, "Not Found");
  }
  const char* uri_or_null = webkit_uri_scheme_request_get_uri(request);
  const std::string_view uri = uri_or_null != nullptr ? uri_or_null : "";
  // A run's preview, asked for as soon as the run answers: its samples when this program has
  // just written it and it is unchanged, else the file as it is.
  if (asks_for_samples(uri)) {
    const auto& recent = static_cast<AppHandle*>(data)->recent_pictures();
    if (auto samples = recent.find(path)) return finish_samples(request, *samples);
  }
  // The view's copy of a picture: one that already fits the box is served as it is (the web
  // view decodes it cheaply); anything else, a file that is no picture included, goes to our
  // decoders off the main thread, which refuse bad files by their head.
  if (auto side = fit_side_of_file_url(uri)) {
    const auto size = picture_size_of_file(path);
    const bool fits = size && size->pixels() > 0 && size->width <= *side && size->height <= *side &&
                      st.st_size < kFitAsIsMaxBytes;
    if (!fits) {
      Runtime& runtime = static_cast<AppHandle*>(data)->runtime();
      g_object_ref(request);  // released by the answer on the main thread
      runtime.spawn([&runtime, request, path, box = *side] {
        return answer_display_picture(runtime, request, path, box);
      });
      return;
    }
  } else if (auto max_pixels = max_pixels_of_file_url(uri)) {
    // A picture asked for only when it is cheap to decode (the list's quick thumbnail): its
    // header alone decides, so a huge photo or a file that is no picture costs a read of its
    // first bytes, not a full decode in the web view.
    const auto size = picture_size_of_file(path);
    if (!size || size->pixels() == 0 || size->pixels() > *max_pixels) {
      return finish_status(request, Scheme::file, 413, "Payload Too Large");
    }
  }
  auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
  GErrorSlot err;
  auto stream = GObjectPtr<GFileInputStream>::adopt(g_file_read(file.get(), nullptr, err.out()));
  if (!stream) return finish_status(request, Scheme::file, 403, "Forbidden");
  finish(request, Scheme::file, G_INPUT_STREAM(stream.get()), static_cast<gint64>(st.st_size),
         content_type_for_file(path), 200, "OK");
}

}  // namespace

void register_schemes(WebKitWebContext* web_context, const config::AppContext& context,
                      AppHandle& handle) {
  const std::string app(kAppScheme);
  const std::string file(kFileScheme);
  auto app_scheme = std::make_unique<AppScheme>(AppScheme{context, handle.runtime()});
  webkit_web_context_register_uri_scheme(
      web_context, app.c_str(), c_entry<&serve_app>, app_scheme.release(),
      +[](gpointer p) { std::unique_ptr<AppScheme> reclaimed(static_cast<AppScheme*>(p)); });
  webkit_web_context_register_uri_scheme(web_context, file.c_str(), c_entry<&serve_file>, &handle,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  for (const std::string& scheme : {app, file}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
}

}  // namespace quorv::shell
