// Pure rules of the file commands: how a path splits into parent and final component, the
// image MIME table, which target the file manager is asked to show, and the byte-array
// reply text. No state; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorv::files {

// The last component when it is a plain name; none for "", "/", ".", ".." or a path
// ending in "..". Trailing separators and "." components are ignored ("a/b/." gives "b").
std::optional<std::string> final_component(std::string_view path);

// The path without its final component ("a" gives "", "/a" gives "/"); none for "" and
// for a path that is only a root.
std::optional<std::string> parent_of(std::string_view path);

// MIME type by the final component's extension, matched case-sensitively; "image/png"
// for anything unknown, a name without extension and a name like ".hidden".
std::string_view image_mime_type(std::string_view path);

// The path itself when its metadata can be read, else its parent, else the path itself. A
// path holding NUL counts as missing.
std::filesystem::path file_manager_target(const std::filesystem::path& path);

// The largest file read_file_as_data_url reads. The largest picture the decoders accept holds
// 512 MiB of pixels; its PNG rarely needs half of that, while the page holds a data URL as text
// of 4/3 the file's size next to the decoded picture: above this the page would hold more
// than a gigabyte for one file. A 48-megapixel PNG photo (about 150 MB) is still read.
inline constexpr uint64_t kDataUrlReadLimit = 256ull * 1024 * 1024;

// The largest file read_image_file reads, by the same measure: its reply holds up to four
// characters a byte, and the page parses it into an array of numbers of eight bytes each: up
// to 768 MiB in the page at this size, where the data URL's limit would allow 3 GiB.
inline constexpr uint64_t kByteArrayReadLimit = 64ull * 1024 * 1024;

// "[1,2,255]": decimal bytes separated by commas, no spaces.
std::string byte_array_json(std::span<const uint8_t> bytes);

}  // namespace quorv::files
