/*
 * Splits a POSIX path into a root flag, a leading-"." flag and a list of names, then answers the
 * final-component and parent questions from that split. The MIME lookup and the file-manager
 * target both build on those two answers. byte_array_json writes each byte's digits back to front
 * into a small buffer. Nothing is shared between calls.
 */
#include "commands/file_rules.hpp"

#include <sys/stat.h>

#include <vector>

#include "util/image_extensions.hpp"

namespace quorv::files {
namespace {

// A POSIX path read the way the system splits paths: an optional root, an optional
// leading ".", then names and ".." entries. Empty and inner "." entries vanish.
struct Components {
  bool root = false;
  bool cur_dir = false;
  std::vector<std::string_view> names;
};

Components split(std::string_view path) {
  Components c;
  c.root = !path.empty() && path.front() == '/';
  // Set only for "." alone or a path starting with "./": ".a" leaves it false, and a rooted path
  // never sets it.
  c.cur_dir = !c.root && path.starts_with(".") && (path.size() == 1 || path[1] == '/');
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    // "a//./b/" yields {"a", "b"}; ".." stays a name, so the parent of "a/.." is "a".
    if (!part.empty() && part != ".") c.names.push_back(part);
    pos = end + 1;
  }
  return c;
}

std::string join(const Components& c, size_t count) {
  std::string out;
  if (c.root) out = "/";
  // Root and cur_dir never both hold, so at most one prefix is written; with no names a cur_dir
  // path joins to ".".
  if (c.cur_dir) out = count > 0 ? "./" : ".";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += '/';
    out.append(c.names[i]);
  }
  return out;
}

}  // namespace

std::optional<std::string> final_component(std::string_view path) {
  const Components c = split(path);
  if (c.names.empty() || c.names.back() == "..") return std::nullopt;
  return std::string(c.names.back());
}

std::optional<std::string> parent_of(std::string_view path) {
  const Components c = split(path);
  // Drops the last name: "/a/b" gives "/a", "/a" gives "/", "./a" gives ".", "a" gives "".
  if (!c.names.empty()) return join(c, c.names.size() - 1);
  // "." alone has no names, and its parent is the empty string.
  if (c.cur_dir) return std::string();
  return std::nullopt;
}

std::string_view image_mime_type(std::string_view path) {
  const auto name = final_component(path);
  if (!name) return "image/png";
  const size_t dot = name->rfind('.');
  // No dot, or only a leading one (".hidden"): no extension.
  if (dot == std::string::npos || dot == 0) return "image/png";
  const std::string_view ext = std::string_view(*name).substr(dot + 1);
  const ImageExtension* row = find_image_extension_exact(ext);
  return row != nullptr && row->typed_data_url ? row->mime : "image/png";
}

std::filesystem::path file_manager_target(const std::filesystem::path& path) {
  struct stat st {};
  // A path holding NUL names no file: the system call would see a shorter path.
  const bool has_nul = path.native().find('\0') != std::string::npos;
  // A failed stat, whether from a missing file or a denied lookup, falls through to the parent.
  if (!has_nul && ::stat(path.c_str(), &st) == 0) return path;
  if (auto parent = parent_of(path.native())) return std::filesystem::path(*parent);
  return path;
}

std::string byte_array_json(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  char digits[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ',';
    unsigned v = bytes[i];
    // Four characters hold any byte, which needs at most three digits; 255 is written as '5', '5',
    // '2' from the end.
    char* p = digits + sizeof digits;
    do {
      *--p = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    out.append(p, digits + sizeof digits);
  }
  out += ']';
  return out;
}

}  // namespace quorv::files
