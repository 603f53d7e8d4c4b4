// Entry points that C libraries call back (GLib sources and signal handlers, the web view's
// message handler, libcurl's callbacks): an exception unwinding through their frames is
// undefined behaviour, so each such entry runs its C++ through guarded_call(), which turns an
// exception into an error for its call, or into a logged record through c_entry<>.
//
// Threads: any.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quorv {

// The text of an exception: its what(), "out of memory" for std::bad_alloc, "unknown error"
// for anything that is not a std::exception.
std::string exception_text(std::exception_ptr e) noexcept;

// Writes the error record "{where}: {exception text}" (target quorv_desktop).
void log_escaped_exception(std::string_view where, std::exception_ptr e) noexcept;

namespace detail {

template <class OnError>
void hand_over(OnError&& on_error, std::exception_ptr e) noexcept {
  try {
    std::forward<OnError>(on_error)(e);
  } catch (...) {
    log_escaped_exception("an error handler", std::current_exception());
  }
}

}  // namespace detail

// Runs body(). When it throws, hands the exception to on_error (whose own exception is
// logged) and answers `fallback`.
template <class R, class Body, class OnError>
R guarded_call(R fallback, OnError&& on_error, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    detail::hand_over(std::forward<OnError>(on_error), std::current_exception());
    return fallback;
  }
}

template <class Body, class OnError>
void guarded_call(OnError&& on_error, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    detail::hand_over(std::forward<OnError>(on_error), std::current_exception());
  }
}

namespace detail {

template <auto Fn, class Sig>
struct CEntry;

template <auto Fn, class R, class... Args>
struct CEntry<Fn, R (*)(Args...)> {
  static R call(Args... args) noexcept {
    const auto log = [](std::exception_ptr e) { log_escaped_exception("a C callback", e); };
    if constexpr (std::is_void_v<R>) {
      guarded_call(log, [&] { Fn(args...); });
    } else {
      return guarded_call(R{}, log, [&] { return Fn(args...); });
    }
  }
};

}  // namespace detail

// The noexcept trampoline of the plain function `Fn` for a C library: G_CALLBACK(c_entry<&f>).
// An exception is logged and the callback answers a zero value (FALSE, 0, nullptr).
template <auto Fn>
inline constexpr auto c_entry = &detail::CEntry<Fn, decltype(Fn)>::call;

}  // namespace quorv
