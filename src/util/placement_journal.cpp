#include "util/placement_journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "util/temp_files.hpp"

namespace quorv::placement_journal {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "quorv placing 1\n";
constexpr std::string_view kPrefix = ".placing.part-";

// A name inside the folder: no separator, not the folder or its parent.
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

template <typename T>
bool parse_number(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Whether `name` in `dir_fd` is the entry's new file (links not followed).
bool holds_new_file(int dir_fd, const std::string& name, const Entry& e) {
  struct stat st {};
  return ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_dev == e.dev && st.st_ino == e.ino;
}

bool holds_other_file(int dir_fd, const std::string& name, const Entry& e) {
  struct stat st {};
  return ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         !(st.st_dev == e.dev && st.st_ino == e.ino);
}

// Renames `from` to `to` only when `to` is free: 0 or errno.
int rename_if_free(int dir_fd, const std::string& from, const std::string& to) {
  if (::renameat2(dir_fd, from.c_str(), dir_fd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int err = errno;
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
  if (::linkat(dir_fd, from.c_str(), dir_fd, to.c_str(), 0) != 0) return errno;
  ::unlinkat(dir_fd, from.c_str(), 0);
  return 0;
}

// Puts the entry's new file at its target: 0 or errno.
int put_in_place(int dir_fd, const Entry& e) {
  if (e.if_free) return rename_if_free(dir_fd, e.temp, e.target);
  return ::renameat(dir_fd, e.temp.c_str(), dir_fd, e.target.c_str()) == 0 ? 0 : errno;
}

// Takes the entry's new file back from its target: what it replaced, waiting at the
// temporary's name, returns; a file it did not replace leaves the name free.
void take_back(int dir_fd, const Entry& e) {
  if (holds_other_file(dir_fd, e.temp, e)) {
    ::renameat2(dir_fd, e.temp.c_str(), dir_fd, e.target.c_str(), RENAME_EXCHANGE);
  } else {
    rename_if_free(dir_fd, e.target, e.temp);
  }
}

}  // namespace

bool is_journal_name(std::string_view file_name) {
  return file_name.starts_with(kPrefix) && temp_files::is_temporary_name(file_name);
}

std::string to_text(std::span<const Entry> entries) {
  std::string text(kHeader);
  for (const Entry& e : entries) {
    for (const std::string& field : {std::string(e.if_free ? "F" : "R"), e.target, e.temp,
                                     std::to_string(e.dev), std::to_string(e.ino)}) {
      text += field;
      text += '\0';
    }
  }
  return text;
}

std::optional<std::vector<Entry>> from_text(std::string_view text) {
  if (!text.starts_with(kHeader)) return std::nullopt;
  text.remove_prefix(kHeader.size());
  std::vector<std::string_view> fields;
  for (size_t end; (end = text.find('\0')) != std::string_view::npos;) {
    fields.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  if (!text.empty() || fields.size() % 5 != 0) return std::nullopt;
  std::vector<Entry> entries;
  for (size_t i = 0; i < fields.size(); i += 5) {
    Entry e;
    if (fields[i] != "F" && fields[i] != "R") return std::nullopt;
    e.if_free = fields[i] == "F";
    e.target = fields[i + 1];
    e.temp = fields[i + 2];
    if (!plain_name(e.target) || !temp_files::is_temporary_name(e.temp) ||
        !parse_number(fields[i + 3], e.dev) || !parse_number(fields[i + 4], e.ino)) {
      return std::nullopt;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

void recover(int dir_fd, std::string_view text) {
  auto entries = from_text(text);
  if (!entries) return;
  std::vector<bool> placed;
  bool begun = false;
  for (const Entry& e : *entries) {
    placed.push_back(holds_new_file(dir_fd, e.target, e));
    begun = begun || placed.back();
  }
  // Nothing changed yet: the old files stay, and the sweep removes the new ones.
  if (!begun) return;
  bool complete = true;
  for (size_t i = 0; i < entries->size() && complete; ++i) {
    if (placed[i]) continue;
    const Entry& e = (*entries)[i];
    complete = holds_new_file(dir_fd, e.temp, e) && put_in_place(dir_fd, e) == 0;
    placed[i] = complete;
  }
  if (complete) return;
  for (size_t i = 0; i < entries->size(); ++i) {
    if (placed[i] && holds_new_file(dir_fd, (*entries)[i].target, (*entries)[i]))
      take_back(dir_fd, (*entries)[i]);
  }
}

std::optional<Journal> Journal::begin(const fs::path& dir, std::span<const Entry> entries) {
  const std::string text = to_text(entries);
  if (text.size() > kMaxBytes) return std::nullopt;
  std::string path;
  const int fd = temp_files::create_unique((dir / kPrefix).string(), path);
  if (fd < 0) return std::nullopt;
  Journal journal(std::move(path), fd);
  for (size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;  // removed with `journal`
    at += static_cast<size_t>(n);
  }
  return journal;
}

Journal::Journal(Journal&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

Journal::~Journal() {
  if (fd_ < 0) return;
  // Unlinked before the close, while still locked: no sweep takes it for a stale one.
  ::unlink(path_.c_str());
  ::close(fd_);
}

}  // namespace quorv::placement_journal
