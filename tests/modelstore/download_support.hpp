// Shared pieces of the download tests: running download_model to its end from a test thread,
// reading files whole, and picking recorded events.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "modelstore/download.hpp"
#include "support/fake_app.hpp"

namespace quorv::testing {

namespace fs = std::filesystem;

inline Task<std::optional<Result<std::string>>> download_task(AppHandle& app,
                                                              std::optional<std::string> url,
                                                              TransferLimits limits) {
  co_return co_await download_model(app, std::move(url), limits);
}

// Runs one download to its end; the calling thread is not a runtime worker.
inline Result<std::string> run_download(FakeApp& app, std::optional<std::string> url,
                                        TransferLimits limits = {}) {
  auto out = app.runtime().block_on<std::optional<Result<std::string>>>(
      [&] { return download_task(app, url, limits); });
  return std::move(*out);
}

// Starts one download on a thread of its own.
inline std::future<Result<std::string>> start_download(FakeApp& app, std::optional<std::string> url,
                                                       TransferLimits limits = {}) {
  return std::async(std::launch::async,
                    [&app, url, limits] { return run_download(app, url, limits); });
}

// The download's answer, or a test failure when none comes within `limit`.
inline Result<std::string> await_download(std::future<Result<std::string>>& f,
                                          std::chrono::seconds limit = std::chrono::seconds(30)) {
  if (f.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "the download did not end within " << limit.count() << " s";
    return fail("no answer");
  }
  return f.get();
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::vector<nlohmann::ordered_json> payloads(FakeApp& app, std::string_view event) {
  std::vector<nlohmann::ordered_json> out;
  for (auto& e : app.events_seen()) {
    if (e.name == event) out.push_back(e.payload);
  }
  return out;
}

inline std::vector<std::string> keys(const nlohmann::ordered_json& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it)
    out.push_back(it.key());
  return out;
}

// Waits (bounded) until `done` holds.
template <class Pred>
bool eventually(Pred done, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A port on 127.0.0.1 that nothing listens on.
inline int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace quorv::testing
