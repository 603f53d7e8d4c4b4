// Showing a file in the file manager, against a private session bus: the FileManager1 service
// when one is there (asked without blocking the caller), xdg-open on the folder otherwise or
// when the service fails. xdg-open is a script on PATH that writes down its arguments.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/launcher.hpp"
#include "support/temp_dir.hpp"

namespace quorv::shell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The one method the fake service offers. ShowItems takes a list of URIs and a startup id,
// matching the "(as&s)" format that on_call unpacks.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>)";

// Runs the default main context until `done` holds or `limit` passes.
template <class Pred>
bool iterate_until(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Dispatches every pending event without blocking before testing the predicate again, so D-Bus
    // traffic handled on the default context gets to run. The short sleep keeps the wait from
    // spinning, and the function returns false once the deadline passes.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Answers nullopt when the file cannot be opened, which is how the tests tell that xdg-open has
// not run yet.
std::optional<std::string> read_text(const fs::path& p) {
  std::ifstream in(p);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A stand-in file manager on its own connection to the test bus.
class FakeFileManager {
 public:
  // Opens its own connection to the bus named in DBUS_SESSION_BUS_ADDRESS and exports the object.
  // Only then does it claim the well-known name, so callers that find the name also find the
  // object.
  explicit FakeFileManager(bool fail) : fail_(fail) {
    GError* err = nullptr;
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    // The connection is made from an address rather than a shared bus getter, so it must be told
    // to authenticate as a client and to register with the bus daemon before it can own a name.
    conn_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    EXPECT_NE(conn_, nullptr) << (err ? err->message : "");
    if (err) g_error_free(err);
    node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // `this` is passed as user data, so the static on_call can reach the instance's fields.
    static const GDBusInterfaceVTable vtable{&FakeFileManager::on_call, nullptr, nullptr, {}};
    registration_ =
        g_dbus_connection_register_object(conn_, "/org/freedesktop/FileManager1",
                                          node_->interfaces[0], &vtable, this, nullptr, nullptr);
    // The name request is synchronous, so the service is owned before the constructor returns and
    // the launcher call that follows can find it.
    GVariant* reply = g_dbus_connection_call_sync(
        conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    EXPECT_NE(reply, nullptr);
    if (reply) g_variant_unref(reply);
  }
  // Undoes construction in reverse. Closing the connection gives up the name, so the next test
  // sees no file manager unless it creates one.
  ~FakeFileManager() {
    g_dbus_connection_unregister_object(conn_, registration_);
    g_dbus_node_info_unref(node_);
    g_dbus_connection_close_sync(conn_, nullptr, nullptr);
    g_object_unref(conn_);
  }
  FakeFileManager(const FakeFileManager&) = delete;
  FakeFileManager& operator=(const FakeFileManager&) = delete;

  const std::vector<std::string>& shown() const { return shown_; }

 private:
  // Records every URI of a ShowItems call before answering, so even a failing call leaves its URIs
  // in shown(). fail_ chooses between an error reply and an empty success reply.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self_ptr) {
    auto* self = static_cast<FakeFileManager*>(self_ptr);
    GVariantIter* uris = nullptr;
    const gchar* startup = nullptr;
    // "&s" borrows each string from params, so every URI is copied into shown_ while params is
    // alive. The array iterator is a new allocation and is freed after the loop.
    g_variant_get(params, "(as&s)", &uris, &startup);
    const gchar* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri))
      self->shown_.push_back(uri);
    g_variant_iter_free(uris);
    if (self->fail_) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "cannot show");
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  bool fail_;
  GDBusConnection* conn_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint registration_ = 0;
  // Filled by on_call as the test iterates the default main context, and read by the test between
  // iterations.
  std::vector<std::string> shown_;
};

class LauncherTest : public ::testing::Test {
 protected:
  // One private bus serves the whole suite. g_test_dbus_up points DBUS_SESSION_BUS_ADDRESS at it,
  // and both the fake service and the launcher use that address.
  static void SetUpTestSuite() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  static void TearDownTestSuite() {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  // Each test gets its own temporary folder. The folder holds an xdg-open script placed first on
  // PATH, and a photo whose name contains a space.
  void SetUp() override {
    const char* path = g_getenv("PATH");
    old_path_ = path ? path : "";
    bin_ = dir_.path() / "bin";
    fs::create_directories(bin_);
    args_file_ = dir_.path() / "xdg-open.args";
    // The script writes its arguments one per line to a .part file and renames it into place. The
    // test therefore never reads a half-written file, and the appearance of the args file marks
    // that xdg-open ran.
    const fs::path opener =
        dir_.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + args_file_.string() +
                                       ".part\" && mv \"" + args_file_.string() + ".part\" \"" +
                                       args_file_.string() + "\"\n");
    // Makes the script executable; a PATH lookup would pass over it otherwise.
    fs::permissions(opener, fs::perms::owner_all);
    g_setenv("PATH", (bin_.string() + ":" + old_path_).c_str(), TRUE);
    photo_ = dir_.write("photos/a b.png", "x");
  }
  // Restores PATH, which SetUp and the failure test change.
  void TearDown() override { g_setenv("PATH", old_path_.c_str(), TRUE); }

  std::optional<std::string> opened() const { return read_text(args_file_); }

  static GTestDBus* bus_;
  TempDir dir_;
  fs::path bin_, args_file_, photo_;
  std::string old_path_;
};

GTestDBus* LauncherTest::bus_ = nullptr;

// Builds the expected URI the way GLib escapes file names; for example, the space in "a b.png"
// becomes %20.
std::string file_uri(const fs::path& p) {
  gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
  std::string s = uri;
  g_free(uri);
  return s;
}

// Success from show_in_file_manager only means the request went out. The fake's handler runs
// later, as the loop iterates.
TEST_F(LauncherTest, RunningServiceSelectsTheFileAndNothingElseStarts) {
  FakeFileManager manager(false);
  ASSERT_TRUE(show_in_file_manager(photo_.string()));
  // The request is answered on the main loop, after the call has returned.
  ASSERT_TRUE(iterate_until([&] { return !manager.shown().empty(); }));
  EXPECT_EQ(manager.shown(), std::vector<std::string>{file_uri(photo_)});
  // Give a wrong fallback the time to show itself.
  iterate_until([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_FALSE(opened());
}

// Without the service xdg-open opens the folder: the file's, or a folder itself.
TEST_F(LauncherTest, WithoutTheServiceTheFolderOpensWithXdgOpen) {
  // A file opens its parent folder and a folder opens itself, so both targets expect the same
  // single argument.
  for (const fs::path& target : {photo_, photo_.parent_path()}) {
    SCOPED_TRACE(target.string());
    // Removes the previous round's args file so that the wait below sees only this round's run.
    fs::remove(args_file_);
    ASSERT_TRUE(show_in_file_manager(target.string()));
    ASSERT_TRUE(iterate_until([&] { return opened().has_value(); }));
    EXPECT_EQ(*opened(), photo_.parent_path().string() + "\n");
  }
}

// The service is asked first and records the URI; after its error reply, xdg-open opens the
// folder.
TEST_F(LauncherTest, AServiceThatFailsHandsOverToXdgOpen) {
  FakeFileManager manager(true);
  ASSERT_TRUE(show_in_file_manager(photo_.string()));
  ASSERT_TRUE(iterate_until([&] { return opened().has_value(); }));
  EXPECT_EQ(manager.shown(), std::vector<std::string>{file_uri(photo_)});
  EXPECT_EQ(*opened(), photo_.parent_path().string() + "\n");
}

// PATH names a folder that does not exist and no service is on the bus, so nothing can start, and
// the error text must name xdg-open.
TEST_F(LauncherTest, NothingToStartIsTheOnlyFailure) {
  g_setenv("PATH", (dir_.path() / "empty").c_str(), TRUE);
  const auto r = show_in_file_manager(photo_.string());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("xdg-open"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace quorv::shell
