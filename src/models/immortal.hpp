// Storage for the process-wide objects that must outlive every user, including code that
// runs during exit: the value is built in place and its destructor never runs.
//
// Threads: construct through a function-local static (thread-safe initialisation).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace quorv::models {

template <class T>
class Immortal {
 public:
  template <class... Args>
  explicit Immortal(Args&&... args) {
    std::construct_at(get(), std::forward<Args>(args)...);
  }
  Immortal(const Immortal&) = delete;
  Immortal& operator=(const Immortal&) = delete;

  T* get() { return std::launder(reinterpret_cast<T*>(storage_)); }
  T& operator*() { return *get(); }
  T* operator->() { return get(); }

 private:
  alignas(T) std::byte storage_[sizeof(T)];
};

}  // namespace quorv::models
