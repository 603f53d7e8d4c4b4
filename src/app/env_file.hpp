// Optional environment settings from a `.env` file: first the file in the source directory
// fixed at build time, and only if that fails, the first `.env` found upwards from the working
// directory. Variables that already have a value are never overridden.
//
// Threads: main thread at start-up only (it changes the process environment).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace quorv::app {

struct EnvAssignment {
  std::string key;
  std::string value;
};

// The assignments of a file's text in file order, up to the first line that cannot be parsed;
// `error` describes that line.
struct EnvParse {
  std::vector<EnvAssignment> assignments;
  std::optional<std::string> error;
};

// KEY=VALUE per line; a leading byte-order mark, blank lines and '#' comments are skipped;
// an optional "export " prefix; values unquoted (trailing " #" comment dropped), in single
// quotes (literal) or in double quotes (\n \t \r \" \\ \$ escapes).
EnvParse parse_env_text(std::string_view text);

// Reads and applies `path`: each assignment is set only when the variable has no value yet.
// Assignments before an unparsable line stay applied; the line's error is returned.
Result<void> load_env_file(const std::filesystem::path& path);

// The first directory from `start` upwards holding an entry `.env` that is not a directory.
// An absent entry moves on to the parent; any other failure to examine one ends the search
// with that failure; passing the root ends it with "path not found".
Result<std::filesystem::path> find_env_upwards(const std::filesystem::path& start);

// The whole start-up rule. Returns nullopt when a file was loaded, otherwise the text of the
// debug record ".env not loaded: {} / {}".
std::optional<std::string> load_dotenv(const std::filesystem::path& build_dir,
                                       const std::filesystem::path& working_dir);

}  // namespace quorv::app
