// The capability of the window "main": which operations of the shell's own services the page
// may call. Resolved at build time into a sorted table, so a check is one lookup by name.
// The program's own commands are not in it; they are never checked here.
//
// Threads: any (immutable data).
#pragma once

#include <span>
#include <string_view>

#include "util/result.hpp"

namespace quorv::config {

// Shell service calls are named "plugin:<service>|<operation>".
inline constexpr std::string_view kServicePrefix = "plugin:";

bool is_service_call(std::string_view name);

// Every grant has this one form: the window label must match, and only the embedded page may
// call (never a remote origin).
struct Grant {
  std::string_view window_pattern = "main";
  bool local_only = true;
};

struct ServiceGroup {
  std::string_view service;
  std::span<const std::string_view> operations;  // full names, "plugin:window|title"
};

// Who is calling: the window's label and whether the calling page is the embedded page.
struct CallSite {
  std::string_view window_label;
  bool local_origin = false;
};

// The twelve service groups, in the order the capability lists them.
std::span<const ServiceGroup> capability_groups();

// Allowed when an operation of that exact name exists and its grant matches the call site;
// otherwise "Command {} not allowed by ACL" with the operation as called.
Result<void> check_service_call(std::string_view operation, const CallSite& site);

// Glob match of a window label against a grant's pattern ('*' matches any run of characters).
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace quorv::config
