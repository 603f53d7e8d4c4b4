// Where the application keeps its data and where Downloads is, by the XDG rules. Pure
// functions of the environment values they are given, so tests need no real home.
//
// Threads: any.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "util/result.hpp"

namespace quorv::shell {

// $XDG_DATA_HOME (when absolute) or $HOME/.local/share, then the application identifier.
Result<std::filesystem::path> app_data_dir_from(const char* xdg_data_home, const char* home,
                                                std::string_view identifier);

// $XDG_CACHE_HOME (when absolute) or $HOME/.cache, then the application identifier.
Result<std::filesystem::path> app_cache_dir_from(const char* xdg_cache_home, const char* home,
                                                 std::string_view identifier);

// The XDG download directory when known, else $HOME/Downloads.
Result<std::filesystem::path> download_dir_from(const char* xdg_download_dir, const char* home);

}  // namespace quorv::shell
