// Reading a path's file-system metadata the way the model commands need it: a path that
// holds a NUL byte names no file (the system call would see a shorter, different path).
//
// Threads: any.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace quorv::models {

inline std::optional<struct stat> file_metadata(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

}  // namespace quorv::models
