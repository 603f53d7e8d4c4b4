#include "shell/rules/origin.hpp"

#include "config/percent.hpp"

namespace quorv::shell {

bool is_app_url(std::string_view url) {
  return url.starts_with(kAppOrigin) && url.size() > kAppOrigin.size() &&
         url[kAppOrigin.size()] == '/';
}

bool navigation_allowed(std::string_view url) {
  return is_app_url(url) || url == "about:blank";
}

std::string local_path_from_url_path(std::string_view url_path) {
  // The page's URLs carry the whole path as one encoded segment ("/%2Ftmp%2Fa.png"); a plain
  // "/tmp/a.png" is taken as written.
  std::string path =
      config::percent_decode(url_path.starts_with('/') ? url_path.substr(1) : url_path);
  if (!path.starts_with('/')) path = config::percent_decode(url_path);
  if (!path.starts_with('/') || path.find('\0') != std::string::npos) return {};
  return path;
}

bool is_local_file_host(const char* host) {
  if (host == nullptr || *host == '\0') return true;
  constexpr std::string_view kLocal = "localhost";
  const std::string_view h(host);
  if (h.size() != kLocal.size()) return false;
  for (size_t i = 0; i < h.size(); ++i) {
    const char c = (h[i] >= 'A' && h[i] <= 'Z') ? static_cast<char>(h[i] - 'A' + 'a') : h[i];
    if (c != kLocal[i]) return false;
  }
  return true;
}

}  // namespace quorv::shell
