// File-system helpers with the operating system's error wording, and writes that never leave a
// broken file in place of a good one: data goes to a temporary file beside the target, which is
// renamed over the target only once it is complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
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

// A file being written under a temporary name beside `target`.
// create() refuses a target that exists but could not be opened for writing (a folder, a
// file without write permission), so replacing fails exactly where overwriting would.
class AtomicFile {
 public:
  static Result<AtomicFile> create(const std::filesystem::path& target);
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&&) = delete;
  AtomicFile(const AtomicFile&) = delete;
  ~AtomicFile();  // removes the temporary file unless committed

  Result<void> write(std::span<const uint8_t> bytes);
  // Flushes, closes and renames over the target. After a failure the target is untouched.
  Result<void> commit();

 private:
  AtomicFile(std::filesystem::path target, std::filesystem::path temp, std::FILE* file)
      : target_(std::move(target)), temp_(std::move(temp)), file_(file) {}
  void discard() noexcept;

  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
};

Result<void> write_file_atomically(const std::filesystem::path& target,
                                   std::span<const uint8_t> bytes);

// Copies the bytes of the regular file `source` over `target` through a temporary file.
Result<void> copy_file_atomically(const std::filesystem::path& source,
                                  const std::filesystem::path& target);

// Path as UTF-8 text; bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace quorv
