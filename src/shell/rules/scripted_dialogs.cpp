/*
 * Parses a JSON script into three queues of optional answers, one per dialog kind, and hands them
 * out in order. answer() first appends the request to the record file, if one is open, then pops
 * from the queue matching the request's kind. A key missing from the script leaves its queue
 * empty, so that kind is always answered as cancelled. One mutex guards the queues and the record.
 */
#include "shell/rules/scripted_dialogs.hpp"

#include <nlohmann/json.hpp>

#include "util/fs.hpp"

namespace quorv::shell {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// An empty queue and a scripted null both give nullopt, so the caller sees the same cancel either
// way.
template <class T>
std::optional<T> pop(std::mutex& mu, std::deque<std::optional<T>>& q) {
  std::lock_guard lock(mu);
  std::optional<T> v;
  if (q.empty()) return v;
  v.swap(q.front());
  q.pop_front();
  return v;
}

// Null is a valid answer (cancel), held as an engaged Result around an empty optional; any other
// non-string is an error.
Result<std::optional<fs::path>> read_path(const json& v) {
  if (v.is_null()) return std::optional<fs::path>{};
  if (!v.is_string()) return fail("an answer must be a path or null");
  return std::optional<fs::path>(v.get<std::string>());
}

// A key that is not an array sets `error` but still returns its pointer, so callers must test
// `error` before iterating.
const json* queue_of(const json& doc, const char* key, std::string& error) {
  auto it = doc.find(key);
  if (it == doc.end()) return nullptr;
  if (!it->is_array()) error = std::string(key) + " must be an array";
  return &*it;
}

}  // namespace

// A std::mutex cannot be moved, so the new object gets its own default-constructed mu_.
ScriptedDialogs::ScriptedDialogs(ScriptedDialogs&& other) noexcept
    : record_(std::move(other.record_)),
      files_(std::move(other.files_)),
      folders_(std::move(other.folders_)),
      saves_(std::move(other.saves_)) {}

Result<ScriptedDialogs> ScriptedDialogs::parse(std::string_view json_text) {
  // Without exceptions, malformed text becomes a discarded value, which is not an object, so the
  // next line rejects it.
  const json doc = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return fail("dialog answers: not a JSON object");
  ScriptedDialogs out;
  std::string error;
  if (const json* q = queue_of(doc, "pick_files", error); q && error.empty()) {
    for (const json& v : *q) {
      if (v.is_null()) {
        out.files_.emplace_back();
        continue;
      }
      if (!v.is_array()) return fail("dialog answers: pick_files takes arrays of paths or null");
      Paths paths;
      for (const json& p : v) {
        auto one = read_path(p);
        // A null inside an inner array is refused: cancel is written only as a whole null entry,
        // so [["/a", null]] fails.
        if (!one || !*one) return fail("dialog answers: pick_files takes arrays of paths or null");
        paths.push_back(**one);
      }
      out.files_.emplace_back(std::move(paths));
    }
  }
  // Once any key has set `error`, each later queue is skipped too, and the whole parse fails
  // below.
  for (auto [key, queue] : {std::pair{"pick_folder", &out.folders_}, {"save_file", &out.saves_}}) {
    const json* q = queue_of(doc, key, error);
    if (!q || !error.empty()) continue;
    for (const json& v : *q) {
      auto one = read_path(v);
      if (!one) return fail("dialog answers: " + std::string(key) + ": " + one.error());
      queue->push_back(std::move(*one));
    }
  }
  if (!error.empty()) return fail("dialog answers: " + error);
  return out;
}

Result<ScriptedDialogs> ScriptedDialogs::load(const fs::path& file) {
  auto bytes = read_whole_file(file);
  if (!bytes) return fail(path_text(file) + ": " + bytes.error());
  // The file's bytes are viewed as characters without copying them.
  return parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::optional<ScriptedDialogs::Paths> ScriptedDialogs::next_files() {
  return pop(mu_, files_);
}
std::optional<fs::path> ScriptedDialogs::next_folder() {
  return pop(mu_, folders_);
}
std::optional<fs::path> ScriptedDialogs::next_save() {
  return pop(mu_, saves_);
}

// Append mode keeps records from earlier runs; if opening fails, any earlier record stream stays
// in place.
Result<void> ScriptedDialogs::record_requests_to(const fs::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!out) return fail("dialog requests: cannot open " + path_text(file));
  std::lock_guard lock(mu_);
  record_ = std::move(out);
  return {};
}

std::optional<ScriptedDialogs::Paths> ScriptedDialogs::answer(const DialogRequest& request) {
  {
    // The lock is released before popping, because pop takes the same non-recursive mutex and
    // would deadlock.
    std::lock_guard lock(mu_);
    // dump(-1) writes the JSON on a single line, and the replace handler substitutes invalid UTF-8
    // instead of throwing.
    if (record_.is_open()) {
      // Whole lines, flushed at once: a test reads the file while the program runs.
      record_ << request_record(request).dump(-1, ' ', false, json::error_handler_t::replace)
              << '\n'
              << std::flush;
    }
  }
  // Wraps a single folder or save path into a one-element Paths; nullopt stays nullopt.
  const auto one = [](std::optional<fs::path> p) {
    return p ? std::optional<Paths>(Paths{std::move(*p)}) : std::nullopt;
  };
  switch (request.kind) {
    case DialogKind::OpenFiles:
      return next_files();
    case DialogKind::Folder:
      return one(next_folder());
    case DialogKind::Save:
      return one(next_save());
  }
  // Reached only for a kind outside the three enumerators, which is answered as cancelled.
  return std::nullopt;
}

}  // namespace quorv::shell
