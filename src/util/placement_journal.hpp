// The journal that a process keeps in a folder while it puts several files in place there, so
// that a sweep after the process ended half-way (a crash, a kill) leaves the files all new or
// all as they were, never a result of one run beside the preview of another.
//
// It is a temporary by name (".placing.part-" and six letters or digits), created and locked
// as one, and lists each file's target, its temporary and the identity of the new file. It
// exists from before the first rename until every file is in place; one left behind is stale,
// and the sweep of its folder completes the placement (temp_files::remove_stale).
//
// Threads: any; both sides hold the folder's lock (temp_files::FolderLock).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::placement_journal {

// A journal is read whole; a larger file is not one.
constexpr size_t kMaxBytes = size_t{64} << 10;

struct Entry {
  std::string target;  // names inside the folder
  std::string temp;
  dev_t dev = 0;  // the new file, still at `temp` before it is in place
  ino_t ino = 0;
  bool if_free = false;  // put in place only where nothing exists
};

// A journal on disk for as long as the object lives; it is removed when the object goes.
class Journal {
 public:
  // Writes the journal of `entries` into `dir`; none when it cannot be written (the files are
  // then placed without one).
  static std::optional<Journal> begin(const std::filesystem::path& dir,
                                      std::span<const Entry> entries);
  Journal(Journal&& other) noexcept;
  Journal& operator=(Journal&&) = delete;
  Journal(const Journal&) = delete;
  ~Journal();

 private:
  Journal(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_ = -1;
};

bool is_journal_name(std::string_view file_name);

// The journal's text for `entries`, and back; nullopt for a text that is no journal.
std::string to_text(std::span<const Entry> entries);
std::optional<std::vector<Entry>> from_text(std::string_view text);

// Completes the placement that the journal `text` of an ended process describes in the folder
// `dir_fd`: when one of its files is in place, the others are put in place too; when that
// cannot be done (a name taken meanwhile), the ones in place are taken back. Files whose
// identity differs from the journal's (changed since) are left alone. The temporaries that
// remain are the sweep's to remove.
void recover(int dir_fd, std::string_view text);

}  // namespace quorv::placement_journal
