/*
 * Queues a function on the default GLib main context as a one-shot idle source at default
 * priority. The source owns a heap copy of the function, runs it once, then deletes it.
 */
#include "shell/main_thread.hpp"

#include <glib.h>

#include <memory>

#include "util/c_entry.hpp"

namespace quorv::shell {
namespace {

using Fn = std::function<void()>;

gboolean run_once(gpointer data) {
  (*static_cast<Fn*>(data))();
  // Removing the source after one call triggers destroy_fn, which frees the function.
  return G_SOURCE_REMOVE;
}

void destroy_fn(gpointer data) {
  std::unique_ptr<Fn> reclaimed(static_cast<Fn*>(data));  // released to the source below
}

}  // namespace

void post_to_main(std::function<void()> fn) {
  auto owned = std::make_unique<Fn>(std::move(fn));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, c_entry<&run_once>, owned.release(), &destroy_fn);
  g_source_attach(source, nullptr);  // the default context: the main loop's
  // Once attached, the context holds its own reference to the source, so this one is dropped right
  // away.
  g_source_unref(source);
}

}  // namespace quorv::shell
