// One-shot channel: one value from any thread to one awaiting task. Dropping every copy of
// the sender without sending closes the channel, and the receiver gets nullopt.
#pragma once

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "runtime/runtime.hpp"

namespace quorv {

template <class T>
class OneShot {
  using Channel = asio::experimental::concurrent_channel<void(asio::error_code, T)>;

  struct Sink {
    std::shared_ptr<Channel> ch;
    std::atomic<bool> sent{false};
    ~Sink() {
      if (!sent) ch->close();
    }
  };

 public:
  class Sender {
   public:
    // Sends the value; a second send, or a send after the receiver went away, does nothing.
    void send(T value) const {
      if (sink_->sent.exchange(true)) return;
      sink_->ch->try_send(asio::error_code{}, std::move(value));
    }

   private:
    friend class OneShot;
    explicit Sender(std::shared_ptr<Sink> s) : sink_(std::move(s)) {}
    std::shared_ptr<Sink> sink_;
  };

  template <class Executor>
  explicit OneShot(const Executor& ex) : ch_(std::make_shared<Channel>(ex, 1)) {}

  // The sending end; copies share one send.
  Sender sender() {
    auto sink = std::make_shared<Sink>();
    sink->ch = ch_;
    return Sender(std::move(sink));
  }

  // The value, or nullopt when every sender was dropped without sending.
  Task<std::optional<T>> receive() {
    auto [ec, value] =
        co_await ch_->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    if (ec) co_return std::nullopt;
    co_return std::optional<T>(std::move(value));
  }

 private:
  std::shared_ptr<Channel> ch_;
};

}  // namespace quorv
