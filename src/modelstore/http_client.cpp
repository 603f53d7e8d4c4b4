/*
 * Runs HTTP requests on one reused libcurl easy handle and streams the final answer to a BodySink.
 * create() fills State with the handle, extra headers, limits and cancel flag. Each head() or
 * get() then builds a header list, lets prepare() reset and configure the handle, and performs the
 * transfer with a stack Exchange as the callbacks' shared state. Header lines go through on_header
 * into read_header, body bytes through on_body into take_body, and on_progress polls the cancel
 * flag and ticks the sink. A callback stops the transfer through its return value and leaves its
 * reason in Exchange::sink_error, which get() returns first.
 */
#include "modelstore/http_client.hpp"

#include <curl/curl.h>

#include <mutex>
#include <vector>

#include "modelstore/http_text.hpp"
#include "modelstore/store_settings.hpp"
#include "util/ascii.hpp"
#include "util/c_entry.hpp"

namespace quorv {
namespace {

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// One request's view of the answers as they come in; 1xx and followed redirects each start
// a new head.
struct Exchange {
  CURL* curl = nullptr;
  BodySink* sink = nullptr;  // null for HEAD
  const std::atomic<bool>* cancel = nullptr;
  ResponseHead head;
  // Set once the sink has been handed the head; after that, header lines are ignored and the head
  // is never handed over again.
  bool began = false;
  // A callback can only tell libcurl to stop through its return value, so the sink's own error is
  // kept here for get() to return instead of libcurl's write error.
  std::optional<Error> sink_error;

  // The status is read from libcurl at this moment because read_header records only the two length
  // headers; after a followed redirect it is the last answer's code.
  bool begin() {
    began = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
    auto r = sink->begin(head);
    if (!r) sink_error = std::move(r).take_error();
    return r.ok();
  }
};

// Strips CR, LF and blanks from the end but only blanks from the front, so a bare CR LF line trims
// to empty, which marks the end of a header block.
std::string_view trim(std::string_view s) {
  while (!s.empty() &&
         (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  return s;
}

// 2xx and 4xx/5xx answers are final; a 3xx may still be followed, so its head is taken only
// when a body byte or the end of the transfer shows that it was the last answer.
bool is_final(long status) {
  return (status >= 200 && status < 300) || status >= 400;
}

size_t read_header(Exchange& x, char* data, size_t len) {
  std::string_view line(data, len);
  // Each status line opens a new answer (an interim 1xx or a followed redirect), so the previous
  // answer's lengths are dropped.
  if (line.starts_with("HTTP/")) {
    x.head = ResponseHead{};
    return len;
  }
  if (trim(line).empty()) {
    // Only a GET has a sink. A final status hands the head over at the blank line even if no body
    // follows; a 3xx waits for take_body or for the end of get(). Returning 0 makes libcurl abort.
    if (x.sink != nullptr && !x.began) {
      long status = 0;
      curl_easy_getinfo(x.curl, CURLINFO_RESPONSE_CODE, &status);
      if (is_final(status) && !x.begin()) return 0;
    }
    return len;
  }
  const auto colon = line.find(':');
  // Lines without a colon, and headers arriving after the head was handed over, are skipped.
  if (colon == std::string_view::npos || x.began) return len;
  const std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  while (value.ends_with('\n') || value.ends_with('\r'))
    value.remove_suffix(1);
  // Only the first Content-Length or Content-Range of an answer counts. Example: " 1024\r\n" loses
  // CR LF here and parse_content_length trims the blank, giving 1024.
  if (ascii::iequals(name, "content-length") && !x.head.content_length) {
    x.head.content_length = parse_content_length(value);
  } else if (ascii::iequals(name, "content-range") && !x.head.content_range) {
    x.head.content_range = std::string(trim(value));
  }
  return len;
}

size_t take_body(Exchange& x, char* data, size_t len) {
  // A body byte shows the current answer is the last one, so a 3xx that was not followed gets its
  // head delivered here.
  if (!x.began && !x.begin()) return 0;
  if (auto r = x.sink->chunk({data, len}); !r) {
    x.sink_error = std::move(r).take_error();
    return 0;
  }
  return len;
}

// libcurl's callbacks: an exception of the sink ends the transfer with its text as the error.
size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
  auto& x = *static_cast<Exchange*>(user);
  return guarded_call(
      size_t{0}, [&x](std::exception_ptr e) { x.sink_error = fail(exception_text(e)); },
      [&] { return read_header(x, data, size * count); });
}

size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
  auto& x = *static_cast<Exchange*>(user);
  return guarded_call(
      size_t{0}, [&x](std::exception_ptr e) { x.sink_error = fail(exception_text(e)); },
      [&] { return take_body(x, data, size * count); });
}

// libcurl calls this at least once a second, also while no data arrives.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& x = *static_cast<Exchange*>(user);
  // A nonzero return makes libcurl abort the transfer; get() then reports libcurl's text, since no
  // sink error is set.
  if (x.cancel->load()) return 1;
  if (x.sink != nullptr && x.began && !x.sink_error) x.sink->tick();
  return 0;
}

void init_library_once() {
  // curl_global_init is not thread-safe, so it runs exactly once per process, on the first
  // create().
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct HttpClient::State {
  CurlPtr curl;
  std::vector<std::string> headers;
  std::optional<std::string> user_agent;
  TransferLimits limits;
  const std::atomic<bool>* cancel = nullptr;
  char error[CURL_ERROR_SIZE] = {};

  Result<SlistPtr> header_list(std::uint64_t from) const {
    std::vector<std::string> lines = headers;
    // Example: from = 1048576 adds "Range: bytes=1048576-"; from = 0 asks for the whole body.
    if (from > 0) lines.push_back("Range: bytes=" + std::to_string(from) + "-");
    SlistPtr list;
    for (const std::string& line : lines) {
      curl_slist* grown = curl_slist_append(list.get(), line.c_str());
      if (grown == nullptr) return fail(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
      // Once the list has nodes, curl returns the same head pointer, so release() keeps reset()
      // from freeing the list it is about to own again. On failure the old list stays intact and
      // the SlistPtr frees it.
      list.release();
      list.reset(grown);
    }
    return list;
  }

  // Options every request of this client carries; the handle keeps its connections.
  void prepare(const std::string& url, Exchange& x, curl_slist* list) {
    CURL* c = curl.get();
    // Clears every option of the previous request, such as NOBODY set by head(), so each request
    // starts from the same settings.
    curl_easy_reset(c);
    error[0] = '\0';
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(limits.connect_timeout.count()));
    // With TransferLimits' defaults, a transfer below 1024 bytes per second for 60 seconds is
    // aborted.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, c_entry<&on_progress>);
    x.cancel = cancel;
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &x);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
    // The list must outlive curl_easy_perform; callers keep it in their SlistPtr until they
    // return.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    if (user_agent) curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent->c_str());
  }

  std::string error_text(CURLcode rc) const {
    return error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(rc));
  }
};

Result<HttpClient> HttpClient::create(std::string_view url, TransferLimits limits,
                                      const std::atomic<bool>& cancel) {
  init_library_once();
  auto state = std::make_unique<State>();
  state->curl.reset(curl_easy_init());
  if (!state->curl) return fail(curl_easy_strerror(CURLE_FAILED_INIT));
  state->limits = limits;
  state->cancel = &cancel;
  // The hub serves files only to requests that look like a browser's visit.
  if (url.find(MODELSCOPE_HOST) != std::string_view::npos) {
    state->user_agent = std::string(BROWSER_USER_AGENT);
    state->headers.push_back("Referer: https://" + std::string(MODELSCOPE_HOST) + "/");
    state->headers.push_back("Accept: */*");
  }
  return HttpClient(std::move(state));
}

HttpClient::HttpClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<ResponseHead> HttpClient::head(const std::string& url) {
  auto list = state_->header_list(0);
  if (!list) return std::move(list).take_error();
  Exchange x;
  x.curl = state_->curl.get();
  state_->prepare(url, x, list->get());
  curl_easy_setopt(x.curl, CURLOPT_NOBODY, 1L);
  const CURLcode rc = curl_easy_perform(x.curl);
  if (rc != CURLE_OK) return fail(state_->error_text(rc));
  // Read after the transfer, so it is the final answer's status; its lengths are in x.head because
  // each status line reset it.
  curl_easy_getinfo(x.curl, CURLINFO_RESPONSE_CODE, &x.head.status);
  return x.head;
}

Result<void> HttpClient::get(const std::string& url, std::uint64_t from, BodySink& sink) {
  auto list = state_->header_list(from);
  if (!list) return std::move(list).take_error();
  Exchange x;
  x.curl = state_->curl.get();
  x.sink = &sink;
  state_->prepare(url, x, list->get());
  curl_easy_setopt(x.curl, CURLOPT_HTTPGET, 1L);
  const CURLcode rc = curl_easy_perform(x.curl);
  // Checked before rc: a failed sink made its callback return 0, which leaves rc as a write error,
  // and the caller must get the sink's own error.
  if (x.sink_error) return std::move(*x.sink_error);
  if (rc != CURLE_OK) return fail(state_->error_text(rc));
  // An empty body: the head is handed over now.
  if (!x.began && !x.begin()) return std::move(*x.sink_error);
  return {};
}

}  // namespace quorv
