// A model file served over HTTP on 127.0.0.1 for the download tests, with the faults real
// servers show: no length, Range ignored or refused, error answers to HEAD, a body that stalls,
// drops the connection or ends early. Records what each request asked for.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/onnx_writer.hpp"

namespace quorv::testing {

// A loadable model of about `size` bytes (a little more), mostly deterministic random weights,
// so a resumed file that is off by one byte shows.
inline std::string model_bytes(size_t size, unsigned seed = 7) {
  OnnxModelOptions options;
  options.weight_bytes = size;
  options.seed = seed;
  return onnx_model(options);
}

struct Faults {
  int head_status = 200;
  std::optional<size_t> head_length;  // Content-Length of the HEAD answer; default: the file's
  bool head_without_length = false;
  bool ignore_range = false;  // a ranged GET gets the whole file: 200, no Content-Range
  bool refuse_range = false;  // a ranged GET gets 416 with "bytes */<size>"
  bool refuse_range_without_total = false;   // ... and no Content-Range at all
  std::optional<size_t> range_starts_at;     // a ranged GET gets 206 from this byte instead
  std::optional<size_t> range_claims_total;  // a ranged GET's 206 names this file length
  bool chunked = false;                      // GET bodies without Content-Length
  std::optional<size_t> body_limit;          // a chunked body ends cleanly after this many bytes
  std::optional<size_t> drop_after;   // the first GET's connection closes after this many bytes
  std::optional<size_t> stall_after;  // GET bodies pause after this many bytes until released
};

struct SeenRequest {
  std::string method;
  std::string path;
  std::string range;
  std::string user_agent;
  std::string referer;
  std::string accept;
};

class ModelServer {
 public:
  explicit ModelServer(std::string body) : body_(std::move(body)) {
    // Test traffic goes to this server only, never through a proxy.
    ::setenv("no_proxy", "127.0.0.1", 1);
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    server_.Get(R"(/redirect/(.*))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect("/" + std::string(req.matches[1]));
    });
    server_.Get(R"(/.*)",
                [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() that comes before the accept loop runs is lost, and join() would hang.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_.is_running() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  ~ModelServer() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    server_.stop();
    listener_.join();
  }

  ModelServer(const ModelServer&) = delete;
  ModelServer& operator=(const ModelServer&) = delete;

  std::string url(std::string_view path = "/model.onnx") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  int port() const { return port_; }
  const std::string& body() const { return body_; }

  void set_faults(Faults faults) {
    std::lock_guard lock(mu_);
    faults_ = faults;
    drops_left_ = faults.drop_after ? 1 : 0;
    released_ = false;
  }

  // Faults as `edit` leaves the defaults.
  template <class Edit>
  void set_faults(Edit edit) {
    Faults faults;
    edit(faults);
    set_faults(faults);
  }

  std::vector<SeenRequest> requests() const {
    std::lock_guard lock(mu_);
    return seen_;
  }
  std::vector<SeenRequest> gets() const {
    std::vector<SeenRequest> out;
    for (auto& r : requests()) {
      if (r.method == "GET") out.push_back(r);
    }
    return out;
  }

  // True once a body has paused at stall_after (within `limit`).
  bool wait_until_stalled(std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [this] { return stalled_; });
  }
  void release_stall() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  // What one answer's body does besides sending bytes.
  struct Plan {
    std::optional<size_t> drop_at;
    std::optional<size_t> stall_at;
    size_t sent = 0;
  };

  // cpp-httplib slices every body by the request's Range; a server that ignores or refuses
  // the range has to make the library forget it.
  static void forget_range(const httplib::Request& req) {
    const_cast<httplib::Request&>(req).ranges.clear();
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    Faults f;
    auto plan = std::make_shared<Plan>();
    {
      std::lock_guard lock(mu_);
      seen_.push_back({req.method, req.path, req.get_header_value("Range"),
                       req.get_header_value("User-Agent"), req.get_header_value("Referer"),
                       req.get_header_value("Accept")});
      f = faults_;
      if (req.method == "GET" && drops_left_ > 0) {
        --drops_left_;
        plan->drop_at = f.drop_after;
      }
      plan->stall_at = f.stall_after;
    }
    if (req.method == "HEAD") return answer_head(f, res);

    const bool ranged = !req.ranges.empty();
    if (ranged && f.refuse_range) {
      forget_range(req);
      res.status = 416;
      if (!f.refuse_range_without_total) {
        res.set_header("Content-Range", "bytes */" + std::to_string(body_.size()));
      }
      return;
    }
    if (ranged && f.range_starts_at) {
      forget_range(req);
      const size_t from = *f.range_starts_at;
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                          std::to_string(body_.size() - 1) + "/" +
                                          std::to_string(body_.size()));
      res.set_content(body_.substr(from), "application/octet-stream");
      return;
    }
    if (ranged && f.range_claims_total) {
      const size_t from = req.ranges[0].first;
      forget_range(req);
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                          std::to_string(body_.size() - 1) + "/" +
                                          std::to_string(*f.range_claims_total));
      res.set_content(body_.substr(from), "application/octet-stream");
      return;
    }
    if (ranged && (f.ignore_range || f.chunked)) forget_range(req);
    if (f.chunked) {
      res.status = 200;
      const size_t end = std::min(body_.size(), f.body_limit.value_or(body_.size()));
      res.set_chunked_content_provider("application/octet-stream",
                                       [this, plan, end](size_t offset, httplib::DataSink& sink) {
                                         if (offset >= end) {
                                           sink.done();
                                           return true;
                                         }
                                         return step(*plan, offset, end, sink);
                                       });
      return;
    }
    res.set_content_provider(body_.size(), "application/octet-stream",
                             [this, plan](size_t offset, size_t length, httplib::DataSink& sink) {
                               return step(*plan, offset, offset + length, sink);
                             });
  }

  void answer_head(const Faults& f, httplib::Response& res) {
    res.status = f.head_status;
    if (f.head_without_length) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [](size_t, httplib::DataSink& sink) {
                                         sink.done();
                                         return true;
                                       });
      return;
    }
    // Only the length is sent for HEAD; the bytes stand in for whatever the answer would be.
    res.set_content(std::string(f.head_length.value_or(body_.size()), 'h'),
                    "application/octet-stream");
  }

  // Sends the next piece of body_[offset, end), or applies the plan's fault first.
  bool step(Plan& plan, size_t offset, size_t end, httplib::DataSink& sink) {
    constexpr size_t kPiece = 16 * 1024;
    size_t n = std::min(kPiece, end - offset);
    if (plan.drop_at) {
      if (plan.sent >= *plan.drop_at) return false;  // the connection closes mid-body
      n = std::min(n, *plan.drop_at - plan.sent);
    }
    if (plan.stall_at) {
      if (plan.sent >= *plan.stall_at) {
        plan.stall_at.reset();
        if (!pause()) return false;
      } else {
        n = std::min(n, *plan.stall_at - plan.sent);
      }
    }
    if (!sink.write(body_.data() + offset, n)) return false;
    plan.sent += n;
    return true;
  }

  // Blocks until release_stall() (true) or the server goes (false).
  bool pause() {
    std::unique_lock lock(mu_);
    stalled_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return released_ || stopping_; });
    return !stopping_;
  }

  std::string body_;
  httplib::Server server_;
  std::thread listener_;
  int port_ = -1;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  Faults faults_;
  int drops_left_ = 0;
  bool stalled_ = false;
  bool released_ = false;
  bool stopping_ = false;
  std::vector<SeenRequest> seen_;
};

}  // namespace quorv::testing
