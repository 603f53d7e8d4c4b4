// The embedded page's origin and the two URL schemes of the shell. Only pages of the app
// origin may use the bridge or navigate; everything else is refused.
//
// Threads: any.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::shell {

inline constexpr std::string_view kAppScheme = "quorv";
inline constexpr std::string_view kFileScheme = "quorv-file";
inline constexpr std::string_view kAppOrigin = "quorv://localhost";

// True for URLs of the embedded page: "quorv://localhost/..." exactly.
bool is_app_url(std::string_view url);

// Navigation of the window (or any frame) may go only to the embedded page.
bool navigation_allowed(std::string_view url);

// The local path named by a file-scheme URL path ("/%2Ftmp%2Fa.png" or "/tmp/a.png" ->
// "/tmp/a.png"); empty when it does not name an absolute path.
std::string local_path_from_url_path(std::string_view url_path);

// The bound a file-scheme URL sets on the picture it may be answered with, from its query
// "max-pixels=N" (N a whole number of pixels): the page asks this way for a picture it wants
// only when it is cheap to decode. None without such a query or with a malformed number.
std::optional<uint64_t> max_pixels_of_file_url(std::string_view url);

// The box a file-scheme URL asks its picture to be fitted into, from its query "fit=N" (N the
// box's side in pixels, 1..kMaxFitSide): the page's view of a picture, which the shell decodes
// and scales so that the web view never decodes a large file whole. None without such a query
// or with a malformed or out-of-range side.
inline constexpr uint32_t kMaxFitSide = 8192;
std::optional<uint32_t> fit_side_of_file_url(std::string_view url);

// Whether a file-scheme URL asks for its picture's samples when the shell has them at hand,
// by the query item "samples": the page's way to a run's preview, which it must draw at once.
bool asks_for_samples(std::string_view url);

// Whether the host part of a file URI names this machine: none, empty or "localhost" (any
// letter case). "file://otherhost/a/b.png" is a file of another machine, not /a/b.png.
bool is_local_file_host(const char* host);

}  // namespace quorv::shell
