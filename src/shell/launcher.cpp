#include "shell/launcher.hpp"

#include <gio/gio.h>

#include <filesystem>
#include <memory>

#include "shell/gobject_ptr.hpp"
#include "util/c_entry.hpp"
#include "util/log.hpp"

namespace quorv::shell {
namespace {

namespace fs = std::filesystem;

constexpr const char* kService = "org.freedesktop.FileManager1";
// The bus daemon answers its own questions at once; a file manager that has to be started
// first may take a while to show the file.
constexpr int kBusQueryTimeoutMs = 1000;
constexpr int kShowItemsTimeoutMs = 30000;

// Opens `folder` with xdg-open, its arguments as a vector; stdio is inherited.
Result<void> open_with_xdg_open(const fs::path& folder) {
  std::string folder_text = folder.string();
  std::string program = "xdg-open";
  char* argv[] = {program.data(), folder_text.data(), nullptr};
  GErrorSlot err;
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                     err.out())) {
    return fail(err.message());
  }
  return {};
}

fs::path folder_of(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec) ? path : path.parent_path();
}

// One question to the bus daemon itself, answered at once; nullptr when it fails.
GVariant* ask_bus(GDBusConnection* bus, const char* method, GVariant* args,
                  const GVariantType* reply_type) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, args, reply_type,
                                     G_DBUS_CALL_FLAGS_NONE, kBusQueryTimeoutMs, nullptr, nullptr);
}

// The service is running, or the bus can start it.
bool service_available(GDBusConnection* bus) {
  if (GVariant* reply =
          ask_bus(bus, "NameHasOwner", g_variant_new("(s)", kService), G_VARIANT_TYPE("(b)"))) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    if (owned) return true;
  }
  GVariant* reply = ask_bus(bus, "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"));
  if (reply == nullptr) return false;
  GVariantIter* names = nullptr;
  g_variant_get(reply, "(as)", &names);
  bool found = false;
  const gchar* name = nullptr;
  while (!found && g_variant_iter_next(names, "&s", &name))
    found = g_strcmp0(name, kService) == 0;
  g_variant_iter_free(names);
  g_variant_unref(reply);
  return found;
}

// The service failed after all: fall back to the folder, which nobody waits for any more.
void on_show_items_answer(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<fs::path> folder(static_cast<fs::path*>(data));
  GErrorSlot err;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, err.out());
  if (reply != nullptr) {
    g_variant_unref(reply);
    return;
  }
  auto log = log_target("quorv_desktop");
  log->warn("the file manager service did not show the file: {}", err.message());
  if (auto opened = open_with_xdg_open(*folder); !opened) {
    log->warn("xdg-open could not be started: {}", opened.error());
  }
}

// Sends ShowItems without waiting for its answer; false when the service is not there.
bool request_show_items(const fs::path& target) {
  GErrorSlot err;
  auto bus =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, err.out()));
  if (!bus || !service_available(bus.get())) return false;
  GCharPtr uri(g_filename_to_uri(target.c_str(), nullptr, nullptr));
  if (!uri) return false;
  const char* uris[] = {uri.get(), nullptr};
  auto folder = std::make_unique<fs::path>(folder_of(target));
  g_dbus_connection_call(bus.get(), kService, "/org/freedesktop/FileManager1", kService,
                         "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr,
                         c_entry<&on_show_items_answer>, folder.release());
  return true;
}

}  // namespace

Result<void> show_in_file_manager(const std::string& target) {
  std::error_code ec;
  const fs::path path = fs::absolute(target, ec);
  if (!ec && request_show_items(path)) return {};
  return open_with_xdg_open(folder_of(ec ? fs::path(target) : path));
}

}  // namespace quorv::shell
