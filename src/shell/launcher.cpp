#include "shell/launcher.hpp"

#include <gio/gio.h>

#include <filesystem>

#include "shell/gobject_ptr.hpp"

namespace quorv::shell {
namespace {

namespace fs = std::filesystem;

constexpr int kDbusTimeoutMs = 5000;

bool show_items_over_dbus(const fs::path& target) {
  GErrorSlot err;
  auto bus =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, err.out()));
  if (!bus) return false;
  GCharPtr uri(g_filename_to_uri(target.c_str(), nullptr, nullptr));
  if (!uri) return false;
  const char* uris[] = {uri.get(), nullptr};
  GErrorSlot call_err;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kDbusTimeoutMs, nullptr, call_err.out());
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace

Result<void> show_in_file_manager(const std::string& target) {
  std::error_code ec;
  const fs::path path = fs::absolute(target, ec);
  if (!ec && show_items_over_dbus(path)) return {};

  const fs::path folder = fs::is_directory(path, ec) ? path : path.parent_path();
  std::string folder_text = folder.string();
  std::string program = "xdg-open";
  char* argv[] = {program.data(), folder_text.data(), nullptr};
  GErrorSlot err;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, err.out())) {
    return fail(err.message());
  }
  return {};
}

}  // namespace quorv::shell
