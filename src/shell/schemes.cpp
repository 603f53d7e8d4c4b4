#include "shell/schemes.hpp"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/asset_serving.hpp"
#include "imaging/picture_size.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/rules/file_types.hpp"
#include "shell/rules/origin.hpp"
#include "util/c_entry.hpp"
#include "util/log.hpp"

namespace quorv::shell {
namespace {

using Response = GObjectPtr<WebKitURISchemeResponse>;

// Which scheme answers: the file scheme's answers, errors included, are readable by the page,
// which lives on the other (app) origin.
enum class Scheme { app, file };

void finish(WebKitURISchemeRequest* request, Scheme scheme, GInputStream* stream, gint64 length,
            std::string_view content_type, int status, const char* reason) {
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
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_status(WebKitURISchemeRequest* request, Scheme scheme, int status, const char* reason) {
  auto empty = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new());
  finish(request, scheme, empty.get(), 0, "text/plain", status, reason);
}

bool is_get(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return method == nullptr || std::strcmp(method, "GET") == 0;
}

void serve_app(WebKitURISchemeRequest* request, gpointer data) {
  const auto& context = *static_cast<const config::AppContext*>(data);
  if (!is_get(request)) return finish_status(request, Scheme::app, 405, "Method Not Allowed");
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string path = raw_path != nullptr ? raw_path : "";
  auto served = config::serve_asset(context.assets, path);
  if (!served) {
    // A null C string would make the formatter throw out of this GLib callback.
    log_target("quorv_desktop::shell")->error("cannot serve {}: {}", path, served.error());
    return finish_status(request, Scheme::app, 500, "Internal Server Error");
  }
  auto body = std::make_unique<std::vector<std::uint8_t>>(std::move(served->body));
  const auto size = static_cast<gint64>(body->size());
  GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(),
      +[](gpointer p) {
        std::unique_ptr<std::vector<std::uint8_t>> reclaimed(
            static_cast<std::vector<std::uint8_t>*>(p));
      },
      body.get()));
  body.release();  // now owned by `bytes`
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  finish(request, Scheme::app, stream.get(), size, served->content_type, 200, "OK");
}

bool requested_by_embedded_page(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  return uri != nullptr && is_app_url(uri);
}

void serve_file(WebKitURISchemeRequest* request, gpointer) {
  if (!requested_by_embedded_page(request))
    return finish_status(request, Scheme::file, 403, "Forbidden");
  if (!is_get(request)) return finish_status(request, Scheme::file, 405, "Method Not Allowed");
  const char* url_path = webkit_uri_scheme_request_get_path(request);
  const std::string path = local_path_from_url_path(url_path != nullptr ? url_path : "");
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return finish_status(request, Scheme::file, 404, "Not Found");
  }
  // A picture asked for only when it is cheap to decode (the list's quick thumbnail): its
  // header alone decides, so a huge photo or a file that is no picture costs a read of its
  // first bytes, not a full decode in the web view.
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (auto max_pixels = max_pixels_of_file_url(uri != nullptr ? uri : "")) {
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

void register_schemes(WebKitWebContext* web_context, const config::AppContext& context) {
  const std::string app(kAppScheme);
  const std::string file(kFileScheme);
  webkit_web_context_register_uri_scheme(web_context, app.c_str(), c_entry<&serve_app>,
                                         const_cast<config::AppContext*>(&context), nullptr);
  webkit_web_context_register_uri_scheme(web_context, file.c_str(), c_entry<&serve_file>, nullptr,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  for (const std::string& scheme : {app, file}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
}

}  // namespace quorv::shell
