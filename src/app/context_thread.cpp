/*
 * Runs a body on a dedicated thread that is named, given a chosen stack size and always joined,
 * and turns its outcome into a Result. The job lives on the caller's frame; the thread names
 * itself, runs the body and stores any escaped exception as text, which the caller reads after the
 * join.
 */
#include "app/context_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/embedded.hpp"
#include "util/c_entry.hpp"
#include "util/fs.hpp"

namespace quorv::app {
namespace {

// Owns a pthread_attr_t for one scope; copying is deleted so the attribute is never destroyed
// twice.
struct ThreadAttr {
  pthread_attr_t attr;
  ThreadAttr() { pthread_attr_init(&attr); }
  ~ThreadAttr() { pthread_attr_destroy(&attr); }
  ThreadAttr(const ThreadAttr&) = delete;
  ThreadAttr& operator=(const ThreadAttr&) = delete;
};

struct ThreadJob {
  const char* name;
  std::function<void()> body;
  std::optional<std::string> failure;
};

void* thread_main(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  // Named from inside: named by its creator, the body could run before the name is set.
  pthread_setname_np(pthread_self(), job->name);
  guarded_call([job](std::exception_ptr e) { job->failure = exception_text(e); },
               [job] { job->body(); });
  return nullptr;
}

}  // namespace

Result<void> run_on_thread(const char* name, std::size_t stack_size, std::function<void()> body) {
  ThreadAttr attr;
  ThreadJob job{name, std::move(body), std::nullopt};
  int err = pthread_attr_setstacksize(&attr.attr, stack_size);
  pthread_t thread{};
  // A failed stack-size request skips creation and reports its own error code.
  if (err == 0) err = pthread_create(&thread, &attr.attr, &thread_main, &job);
  if (err != 0) return fail("unable to create thread with 8MiB stack: " + os_error_text(err));
  // The join must come before returning: the thread holds a pointer to `job` on this frame.
  pthread_join(thread, nullptr);
  if (job.failure) return fail(*job.failure);
  return {};
}

config::AppContext context_thread_body(config::AssetTable table) {
  return config::build_context(table, embedded::window_icon());
}

Result<config::AppContext> build_context_on_thread(config::AssetTable table) {
  std::optional<config::AppContext> context;
  auto ran = run_on_thread("gen-context", kContextStackSize,
                           [&] { context = context_thread_body(table); });
  // Success means the body ran to its end, so `context` has been filled.
  if (ran) return std::move(*context);
  // A start failure is passed on unchanged; any other failure is the body's exception text.
  if (ran.error().starts_with("unable to create thread")) return std::move(ran).take_error();
  // The routine's own report comes first, then the line that says what failed.
  std::fprintf(stderr, "building the application context failed: %s\n", ran.error().c_str());
  return fail("failed to create the generated context");
}

}  // namespace quorv::app
