/*
 * Reads the HTTP text the download depends on, strictly, with pure functions. status_text pairs a
 * code with its reason phrase. The header parsers trim only spaces and tabs with trim_ows and read
 * numbers with parse_digits, which accepts only a string made wholly of decimal digits that fits
 * in 64 bits.
 */
#include "modelstore/http_text.hpp"

#include <charconv>

namespace quorv {
namespace {

// Codes without a case, for example 599, fall to the default text.
std::string_view reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "<unknown status code>";
  }
}

// Removes only spaces and tabs; CR, LF and other whitespace stay and make the later digit parse
// fail.
std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// Whole-string unsigned decimal, no sign, no blanks.
std::optional<std::uint64_t> parse_digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  // from_chars takes no sign or leading blank and reports result_out_of_range past 2^64 - 1, so
  // "18446744073709551616" gives nullopt. The end check rejects trailing text such as "12a".
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string status_text(long status) {
  return std::to_string(status) + " " + std::string(reason_phrase(status));
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  for (char c : value) {
    const auto b = static_cast<unsigned char>(c);
    // Any control byte other than tab, and any byte outside ASCII, rejects the whole value before
    // trimming.
    if (b != '\t' && (b < 0x20 || b > 0x7e)) return std::nullopt;
  }
  std::string_view digits = trim_ows(value);
  // One leading plus is dropped and a second sign rejected. Examples: " +42 " gives 42; "++42" and
  // "-1" give nullopt; "4 2" gives nullopt because the digits stop at the blank.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.starts_with('+') || digits.starts_with('-')) return std::nullopt;
  return parse_digits(digits);
}

std::optional<ContentRange> parse_content_range(std::string_view value) {
  std::string_view s = trim_ows(value);
  if (!s.starts_with("bytes ")) return std::nullopt;
  s.remove_prefix(6);
  const auto dash = s.find('-');
  const auto slash = s.find('/');
  // The dash must precede the slash. Example: "bytes 100-199/1000" gives first 100, last 199,
  // complete 1000; "bytes 9-3/10" is refused because last is below first.
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return std::nullopt;
  }
  auto first = parse_digits(s.substr(0, dash));
  auto last = parse_digits(s.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  ContentRange range{*first, *last, std::nullopt};
  const std::string_view complete = s.substr(slash + 1);
  // "*" leaves the complete length absent; any other text must be a plain number.
  if (complete != "*") {
    range.complete = parse_digits(complete);
    if (!range.complete) return std::nullopt;
  }
  return range;
}

std::optional<std::uint64_t> parse_unsatisfied_range(std::string_view value) {
  std::string_view s = trim_ows(value);
  if (!s.starts_with("bytes */")) return std::nullopt;
  s.remove_prefix(8);
  return parse_digits(s);
}

}  // namespace quorv
