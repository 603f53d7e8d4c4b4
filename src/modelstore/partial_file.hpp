// The partial download file, open for appending while a transfer writes it. It stays on disk
// after a failure so the next download resumes from its length; only cancel_download deletes it.
//
// Threads: one owner at a time (the download that opened it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>

#include "util/result.hpp"

namespace quorv {

class PartialFile {
 public:
  // Opens (creating) for appending; `restart` empties it first. Errors: the OS text.
  static Result<PartialFile> open(const std::filesystem::path& path, bool restart);

  PartialFile(PartialFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  PartialFile& operator=(PartialFile&& other) noexcept;
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile();

  // Writes every byte, retrying interrupted and short writes. Errors: the OS text, or
  // "failed to write whole buffer" when the system accepts no bytes.
  Result<void> write_all(std::span<const char> bytes);

  // The length of the open file, also after its name was removed or renamed.
  Result<std::uint64_t> length() const;

  // Makes the written bytes durable and closes the file, reporting either failure (a failed
  // close can mean lost data on network file systems). The file is closed afterwards in
  // every case.
  Result<void> sync_and_close();

 private:
  explicit PartialFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace quorv
