// File-system helpers with the operating system's error wording, and writes that never leave a
// broken file in place of a good one: data goes to a temporary file beside the target, which is
// renamed over the target only once it is complete.
#pragma once

#include <sys/types.h>
#include <cstdint>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace quorv {

// "No such file or directory (os error 2)"
std::string os_error_text(int err);
std::string os_error_text(const std::error_code& ec);

// Opens a regular file for reading; the caller closes the descriptor. A path holding NUL is
// a missing file; a folder fails with strerror's "Is a directory"; a FIFO, device or
// socket fails with "Not a regular file" without waiting for a writer or reading a device.
Result<int> open_regular_file(const std::filesystem::path& path);

// The whole of a regular file (see open_regular_file).
Result<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path);

// The whole of a regular file of at most `max_bytes`; a larger one fails with
// "File too large: {} bytes, more than the {} MiB read at once" without being read.
Result<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path, uint64_t max_bytes);

// Reads from the descriptor's position until `size` bytes are in `data` or the file ends;
// returns how many were read.
Result<size_t> read_up_to(int fd, uint8_t* data, size_t size);

// Closes the descriptor it holds.
struct FileDescriptor {
  int fd = -1;
  explicit FileDescriptor(int d) : fd(d) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
};

// A file being written under a temporary name beside `target` (temp_files.hpp): held locked
// and on the process's list of live temporaries until it is put in place or dropped.
class AtomicFile {
 public:
  // For replacing `target`. A link is followed: the file it names is replaced. Refuses a
  // target that exists but could not be opened for writing (a folder, a file without write
  // permission), so replacing fails exactly where overwriting would; keeps its permissions.
  static Result<AtomicFile> create(const std::filesystem::path& target);
  // For a name that must still be free when the file is put in place (place_if_free):
  // nothing at `target` is followed or probed.
  static Result<AtomicFile> create_new(const std::filesystem::path& target);
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&&) = delete;
  AtomicFile(const AtomicFile&) = delete;
  ~AtomicFile();  // removes the temporary file unless it was put in place

  Result<void> write(std::span<const uint8_t> bytes);
  // Flushes what was written; a write error (a full disk) shows here at the latest.
  Result<void> finish();
  // finish() and place_together() for this one file. After a failure the target is untouched.
  Result<void> commit();

  bool finished() const { return finished_ && file_ != nullptr; }
  const std::filesystem::path& target() const { return target_; }
  // Another name in the same folder (a create_new file whose name was taken meanwhile).
  void retarget(std::filesystem::path target) { target_ = std::move(target); }

 private:
  friend struct FilePlacement;
  AtomicFile(std::filesystem::path target, std::filesystem::path temp, std::FILE* file)
      : target_(std::move(target)), temp_(std::move(temp)), file_(file) {}
  static Result<AtomicFile> open_beside(std::filesystem::path target,
                                        std::optional<mode_t> keep_mode);
  void discard() noexcept;
  void placed() noexcept;

  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
  bool finished_ = false;
  bool placed_ = false;
};

// Why putting files in place failed: which of them, and the system's error text.
struct PlaceFailure {
  size_t index;
  std::string text;
};

// Puts finished files at their targets, all or none: when one cannot be put in place (its
// name is a folder, the program is ending) the targets placed before it get back what they
// held, and no target has changed.
std::optional<PlaceFailure> place_together(std::span<AtomicFile* const> files);

// As place_together, but only at names where nothing exists, checked and taken in one step
// for each name. Answers false, with nothing placed, when a name is taken.
Result<bool> place_if_free(std::span<AtomicFile* const> files);

// For tests: called while files are put in place, after each one is, with its index; it
// stands in for a slow disk or for a crash between two renames. Null for none.
void set_after_placing_one(void (*hook)(size_t index));

Result<void> write_file_atomically(const std::filesystem::path& target,
                                   std::span<const uint8_t> bytes);

// Copies the bytes of the regular file `source` over `target` through a temporary file.
Result<void> copy_file_atomically(const std::filesystem::path& source,
                                  const std::filesystem::path& target);

// Path as UTF-8 text; bytes that are not valid UTF-8 become U+FFFD. For messages only: the
// text may name another file.
std::string path_text(const std::filesystem::path& path);

// The path as text that names exactly this file, for the page. A path that is not valid
// UTF-8 cannot travel as text without naming another file ("\xff_x.png" would become
// "\u{fffd}_x.png"): it is refused with not_utf8_path_text.
Result<std::string> page_path_text(const std::filesystem::path& path);

// "path is not valid UTF-8: \"/a/\xff_x.png\"" (the path in the debug notation).
std::string not_utf8_path_text(std::string_view path);

}  // namespace quorv
