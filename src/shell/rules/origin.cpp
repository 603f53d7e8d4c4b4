#include "shell/rules/origin.hpp"

#include <charconv>

#include "config/percent.hpp"
#include "util/ascii.hpp"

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

namespace {

// The first item of a file-scheme URL's query that `wanted` accepts; none without one.
template <class Pred>
std::optional<std::string_view> query_item(std::string_view url, Pred wanted) {
  const size_t q = url.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = url.substr(q + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    if (wanted(item)) return item;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// The whole number a file-scheme URL's query gives `key` ("name="); none without it or when
// it is malformed.
std::optional<uint64_t> query_number(std::string_view url, std::string_view key) {
  const auto item = query_item(url, [key](std::string_view i) { return i.starts_with(key); });
  if (!item) return std::nullopt;
  const std::string_view digits = item->substr(key.size());
  uint64_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty())
    return std::nullopt;
  return n;
}

}  // namespace

std::optional<uint64_t> max_pixels_of_file_url(std::string_view url) {
  return query_number(url, "max-pixels=");
}

std::optional<uint32_t> fit_side_of_file_url(std::string_view url) {
  const auto side = query_number(url, "fit=");
  if (!side || *side == 0 || *side > kMaxFitSide) return std::nullopt;
  return static_cast<uint32_t>(*side);
}

bool asks_for_samples(std::string_view url) {
  return query_item(url, [](std::string_view i) { return i == "samples"; }).has_value();
}

bool is_local_file_host(const char* host) {
  if (host == nullptr || *host == '\0') return true;
  return ascii::iequals(host, "localhost");
}

}  // namespace quorv::shell
