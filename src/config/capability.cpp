/*
 * Holds the fixed allow-list of shell service operations the page may call. Each service's
 * operations sit in their own array, kGroups gathers them, and a compile-time lambda flattens and
 * sorts them into kSorted, with static_asserts pinning the total at 105 and refusing duplicates.
 * check_service_call binary-searches kSorted for the exact name, then applies the single grant
 * kGrant to the call site. capability_groups exposes the grouped view for the context.
 */
#include "config/capability.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace quorv::config {
namespace {

using Op = std::string_view;

// Each array's declared size feeds kOperationCount, so adding an operation means raising the size
// here and the 105 checked below.
constexpr std::array<Op, 27> kWindow = {
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|outer_position",
    "plugin:window|inner_size",
    "plugin:window|outer_size",
    "plugin:window|scale_factor",
    "plugin:window|title",
    "plugin:window|theme",
    "plugin:window|is_focused",
    "plugin:window|is_visible",
    "plugin:window|is_enabled",
    "plugin:window|is_decorated",
    "plugin:window|is_resizable",
    "plugin:window|is_maximizable",
    "plugin:window|is_minimizable",
    "plugin:window|is_closable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimized",
    "plugin:window|is_fullscreen",
    "plugin:window|is_always_on_top",
    "plugin:window|current_monitor",
    "plugin:window|primary_monitor",
    "plugin:window|available_monitors",
    "plugin:window|monitor_from_point",
    "plugin:window|cursor_position",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|start_dragging",
};
constexpr std::array<Op, 4> kWebview = {
    "plugin:webview|get_all_webviews",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:webview|internal_toggle_devtools",
};
constexpr std::array<Op, 4> kEvent = {
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
};
constexpr std::array<Op, 7> kApp = {
    "plugin:app|name",
    "plugin:app|version",
    "plugin:app|shell_version",
    "plugin:app|identifier",
    "plugin:app|bundle_type",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
};
constexpr std::array<Op, 8> kPath = {
    "plugin:path|resolve_directory", "plugin:path|resolve",
    "plugin:path|normalize",         "plugin:path|join",
    "plugin:path|dirname",           "plugin:path|basename",
    "plugin:path|extname",           "plugin:path|is_absolute",
};
constexpr std::array<Op, 5> kImage = {
    "plugin:image|new",  "plugin:image|from_bytes", "plugin:image|from_path",
    "plugin:image|rgba", "plugin:image|size",
};
constexpr std::array<Op, 22> kMenu = {
    "plugin:menu|new",
    "plugin:menu|create_default",
    "plugin:menu|append",
    "plugin:menu|prepend",
    "plugin:menu|insert",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|items",
    "plugin:menu|get",
    "plugin:menu|popup",
    "plugin:menu|text",
    "plugin:menu|set_text",
    "plugin:menu|set_icon",
    "plugin:menu|is_enabled",
    "plugin:menu|set_enabled",
    "plugin:menu|is_checked",
    "plugin:menu|set_checked",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_macos_windows_menu",
    "plugin:menu|set_as_macos_help_menu",
};
constexpr std::array<Op, 1> kResources = {"plugin:resources|close"};
constexpr std::array<Op, 11> kTray = {
    "plugin:tray|new",
    "plugin:tray|get_by_id",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
};
constexpr std::array<Op, 3> kDialog = {"plugin:dialog|message", "plugin:dialog|open",
                                       "plugin:dialog|save"};
constexpr std::array<Op, 1> kShell = {"plugin:shell|open"};
constexpr std::array<Op, 12> kFs = {
    "plugin:fs|copy_file",
    "plugin:fs|exists",
    "plugin:fs|mkdir",
    "plugin:fs|open",
    "plugin:fs|read_dir",
    "plugin:fs|read_file",
    "plugin:fs|read_text_file",
    "plugin:fs|read_text_file_lines",
    "plugin:fs|read_text_file_lines_next",
    "plugin:fs|remove",
    "plugin:fs|write",
    "plugin:fs|write_file",
};

// The spans view the constexpr arrays above, which live for the whole program, so
// capability_groups can hand them out freely.
constexpr std::array<ServiceGroup, 12> kGroups = {{
    {"window", kWindow},
    {"webview", kWebview},
    {"event", kEvent},
    {"app", kApp},
    {"path", kPath},
    {"image", kImage},
    {"menu", kMenu},
    {"resources", kResources},
    {"tray", kTray},
    {"dialog", kDialog},
    {"shell", kShell},
    {"fs", kFs},
}};

// Summed at compile time to size kSorted; the static_assert fails the build when an operation is
// added or removed without updating the expected count.
constexpr size_t kOperationCount = [] {
  size_t n = 0;
  for (const auto& g : kGroups)
    n += g.operations.size();
  return n;
}();
static_assert(kOperationCount == 105);

// One table sorted at compile time; every entry carries the same grant.
constexpr auto kSorted = [] {
  std::array<Op, kOperationCount> all{};
  size_t i = 0;
  for (const auto& g : kGroups) {
    for (Op op : g.operations)
      all[i++] = op;
  }
  // Sorted with the same string_view ordering that binary_search uses at check time; the two must
  // agree or lookups miss.
  std::ranges::sort(all);
  return all;
}();
// On a sorted array equal names are neighbours, so any name listed twice, within one group or
// across groups, stops the build.
static_assert(std::ranges::adjacent_find(kSorted) == kSorted.end(), "duplicate operation");

// Default grant: pattern "main", local callers only; every known operation shares it.
constexpr Grant kGrant{};

}  // namespace

// Tests only the prefix; whether the operation exists is decided by check_service_call.
bool is_service_call(std::string_view name) {
  return name.starts_with(kServicePrefix);
}

std::span<const ServiceGroup> capability_groups() {
  return kGroups;
}

// Recursive glob where only '*' is special and every other character, case included, must match
// exactly. Example: "m*n" against "main": 'm' matches, then '*' tries skips 0..3 of "ain" until
// "n" meets "n". An empty pattern matches only an empty label.
bool label_matches(std::string_view pattern, std::string_view label) {
  if (pattern.empty()) return label.empty();
  if (pattern.front() == '*') {
    // skip runs up to label.size() inclusive, so '*' may match nothing or the whole rest.
    for (size_t skip = 0; skip <= label.size(); ++skip) {
      if (label_matches(pattern.substr(1), label.substr(skip))) return true;
    }
    return false;
  }
  return !label.empty() && pattern.front() == label.front() &&
         label_matches(pattern.substr(1), label.substr(1));
}

Result<void> check_service_call(std::string_view operation, const CallSite& site) {
  // Exact, case-sensitive lookup; "plugin:window|Title" is unknown.
  const bool known = std::ranges::binary_search(kSorted, operation);
  // With the default pattern "main" holding no '*', only a window labelled exactly "main" on the
  // embedded page passes.
  const bool granted = known && label_matches(kGrant.window_pattern, site.window_label) &&
                       (!kGrant.local_only || site.local_origin);
  // Unknown names and refused call sites get the same text.
  if (!granted) return fail("Command " + std::string(operation) + " not allowed by ACL");
  return {};
}

}  // namespace quorv::config
