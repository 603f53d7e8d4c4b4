// The HTTP client of the model download, on libcurl: a size request (HEAD) and a streamed
// transfer (GET, optionally ranged) that hands the final answer's head and then each chunk of
// its body to a sink. Redirects are followed; only http and https are spoken.
//
// Threads: one thread at a time per client; requests block, so callers run them on the
// runtime's blocking pool. The cancel flag may be set from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quorv {

// Without these a transfer whose peer goes silent would never end.
struct TransferLimits {
  std::chrono::milliseconds connect_timeout{30'000};
  long low_speed_bytes = 1024;  // per second, averaged over low_speed_time
  std::chrono::seconds low_speed_time{60};
};

struct ResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;  // absent, or not a valid length
  std::optional<std::string> content_range;
};

class BodySink {
 public:
  virtual ~BodySink() = default;
  // The final answer's head, before its first body byte (at the latest when the body ends).
  virtual Result<void> begin(const ResponseHead& head) = 0;
  virtual Result<void> chunk(std::span<const char> bytes) = 0;
  // Called about once a second after begin() while the transfer runs, data or not.
  virtual void tick() {}
};

class HttpClient {
 public:
  // A client for `url`: one that names the ModelScope host sends a browser's user agent,
  // the hub's referer and "accept: */*" with every request. A request notices `cancel`
  // within about a second, also while no data arrives. Errors: the library's text.
  static Result<HttpClient> create(std::string_view url, TransferLimits limits,
                                   const std::atomic<bool>& cancel);

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // HEAD; the head of the final answer, whatever its status.
  Result<ResponseHead> head(const std::string& url);

  // GET from byte `from` ("Range: bytes=<from>-" when from > 0). A sink's error ends the
  // transfer and is returned unchanged; otherwise errors are the library's text.
  Result<void> get(const std::string& url, std::uint64_t from, BodySink& sink);

 private:
  struct State;
  explicit HttpClient(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quorv
