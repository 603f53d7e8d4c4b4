/*
 * Reads `.env` files line by line into key/value assignments and copies them into the process
 * environment without replacing existing values. parse_env_text splits the text into lines and
 * stops at the first bad one; parse_line walks a single line with one index and returns nullopt
 * for blanks and comments. load_dotenv tries the build directory's file first and searches upwards
 * from the working directory only when that fails.
 */
#include "app/env_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "util/fs.hpp"

namespace quorv::app {
namespace {

namespace fs = std::filesystem;

bool is_key_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_key_char(char c) {
  return is_key_start(c) || (c >= '0' && c <= '9') || c == '.';
}
bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string line_error(std::string_view line, size_t index) {
  return "Error parsing line: '" + std::string(line) +
         "', error at line index: " + std::to_string(index);
}

// Parses one line; nullopt for a blank or comment line. Sets `error` when it cannot parse.
std::optional<EnvAssignment> parse_line(std::string_view line, std::string& error) {
  // `i` is the one cursor every step advances; each error reports the index where it stopped.
  size_t i = 0;
  const auto skip_blanks = [&] {
    while (i < line.size() && is_blank(line[i]))
      ++i;
  };
  skip_blanks();
  if (i == line.size() || line[i] == '#') return std::nullopt;
  // Only "export" followed by a space counts as the prefix; "export=1" is parsed as the key
  // "export".
  if (line.substr(i).starts_with("export ")) {
    i += 7;
    skip_blanks();
  }
  const size_t key_start = i;
  // The comma operator stores the message and then returns nullopt; for "1A=x" the error is at
  // index 0.
  if (i == line.size() || !is_key_start(line[i])) return error = line_error(line, i), std::nullopt;
  while (i < line.size() && is_key_char(line[i]))
    ++i;
  EnvAssignment a{std::string(line.substr(key_start, i - key_start)), {}};
  skip_blanks();
  if (i == line.size() || line[i] != '=') return error = line_error(line, i), std::nullopt;
  ++i;
  skip_blanks();

  // Single quotes copy everything literally; double quotes decode escapes, so "a\tb" gives a, a
  // tab, then b.
  if (i < line.size() && (line[i] == '"' || line[i] == '\'')) {
    const char quote = line[i++];
    bool closed = false;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (c == quote) {
        closed = true;
        ++i;
        break;
      }
      // A backslash as the last character is copied as is, and the loop then ends without a
      // closing quote, which is an error.
      if (quote == '"' && c == '\\' && i + 1 < line.size()) {
        const char e = line[++i];
        switch (e) {
          case 'n':
            c = '\n';
            break;
          case 't':
            c = '\t';
            break;
          case 'r':
            c = '\r';
            break;
          case '"':
          case '\\':
          case '$':
          case '\'':
            c = e;
            break;
          default:
            // Any other escape, such as \x, fails at the index of the escaped character.
            return error = line_error(line, i), std::nullopt;
        }
      }
      a.value.push_back(c);
    }
    if (!closed) return error = line_error(line, line.size()), std::nullopt;
    skip_blanks();
    // After the closing quote only blanks and a comment may follow.
    if (i < line.size() && line[i] != '#') return error = line_error(line, i), std::nullopt;
    return a;
  }

  // Unquoted: up to a comment that follows a blank, without surrounding blanks.
  size_t end = line.size();
  for (size_t j = i; j < line.size(); ++j) {
    // A '#' counts only after a blank, so "A=b#c" keeps "b#c", while "A=b #c" gives "b".
    if (line[j] == '#' && j > i && is_blank(line[j - 1])) {
      end = j;
      break;
    }
  }
  while (end > i && is_blank(line[end - 1]))
    --end;
  a.value = std::string(line.substr(i, end - i));
  return a;
}

}  // namespace

EnvParse parse_env_text(std::string_view text) {
  EnvParse out;
  // Strips the UTF-8 byte-order mark, so the first key parses.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // Drops one trailing CR so CRLF files parse; a final newline leaves no extra line.
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string error;
    auto a = parse_line(line, error);
    if (!error.empty()) {
      out.error = std::move(error);
      break;
    }
    if (a) out.assignments.push_back(std::move(*a));
  }
  return out;
}

Result<void> load_env_file(const fs::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return fail(bytes.error());
  const EnvParse parsed =
      parse_env_text(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  for (const EnvAssignment& a : parsed.assignments) {
    ::setenv(a.key.c_str(), a.value.c_str(), /*overwrite=*/0);
  }
  // Assignments before the bad line stay set even though the call fails.
  if (parsed.error) return fail(*parsed.error);
  return {};
}

Result<fs::path> find_env_upwards(const fs::path& start) {
  fs::path dir = start;
  for (;;) {
    const fs::path candidate = dir / ".env";
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return candidate;
    } else if (errno != ENOENT) {
      return fail(os_error_text(errno));
    }
    const fs::path parent = dir.parent_path();
    // The root is its own parent; for a relative start such as a/b, the search checks a/b and a
    // and then stops when the parent is empty.
    if (parent == dir || parent.empty()) return fail("path not found");
    dir = parent;
  }
}

std::optional<std::string> load_dotenv(const fs::path& build_dir, const fs::path& working_dir) {
  auto first = load_env_file(build_dir / ".env");
  // Any failure here, including a parse error, moves on to the search; values the first file
  // already set keep precedence over the second file's.
  if (first) return std::nullopt;
  auto found = find_env_upwards(working_dir);
  std::string second_error;
  if (found) {
    auto second = load_env_file(*found);
    if (second) return std::nullopt;
    second_error = second.error();
  } else {
    second_error = found.error();
  }
  return ".env not loaded: " + first.error() + " / " + second_error;
}

}  // namespace quorv::app
