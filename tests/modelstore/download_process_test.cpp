// Two processes downloading into one home (two windows of the program): the partial file has
// one writer at a time, and the second download answers the first one's result. The second
// process is this test binary itself, started again to run DownloadChild.Run only.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "modelstore/download.hpp"
#include "modelstore/download_support.hpp"
#include "modelstore/model_location.hpp"
#include "modelstore/model_server.hpp"
#include "modelstore/scoped_env.hpp"

extern char** environ;

namespace quorv {
namespace {

using namespace quorv::testing;
using namespace std::chrono_literals;

constexpr const char* kChildDir = "QUORV_TEST_DOWNLOAD_CHILD_DIR";
constexpr const char* kChildUrl = "QUORV_TEST_DOWNLOAD_CHILD_URL";
constexpr const char* kChildOut = "QUORV_TEST_DOWNLOAD_CHILD_OUT";

// The child's side: one download into the given data folder; its answer and the stages it
// went through go to files the parent reads ("<out>.stage-<name>" appear as they happen).
TEST(DownloadChild, Run) {
  const char* dir = std::getenv(kChildDir);
  if (dir == nullptr) GTEST_SKIP() << "runs only as the second process of DownloadProcesses";
  const std::string out = std::getenv(kChildOut);
  FakeApp app;
  app.data_dir_ = fs::path(dir);
  app.on_emit_ = [&](std::string_view event, const nlohmann::ordered_json& payload) {
    if (event == kStageEvent) std::ofstream(out + ".stage-" + payload["stage"].get<std::string>());
  };
  auto path = run_download(app, std::string(std::getenv(kChildUrl)));
  std::ofstream(out + ".tmp") << (path ? "ok " + *path : "error " + path.error());
  fs::rename(out + ".tmp", out);
}

class DownloadProcesses : public ::testing::Test {
 protected:
  // Starts this binary again as a child downloading into `data_dir`; answers its pid.
  pid_t start_child(const fs::path& data_dir, const fs::path& out) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e)
      env_text.emplace_back(*e);
    env_text.push_back(std::string(kChildDir) + "=" + data_dir.string());
    env_text.push_back(std::string(kChildUrl) + "=" + server_.url());
    env_text.push_back(std::string(kChildOut) + "=" + out.string());
    std::vector<char*> envp;
    for (auto& e : env_text)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=DownloadChild.Run";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    return pid;
  }

  static bool exited_cleanly(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  ScopedEnv env_;
  std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>();
  ModelServer server_{model_bytes(2 * 1024 * 1024 + 77)};
};

TEST_F(DownloadProcesses, TheSecondWaitsForTheFirstAndAnswersItsResult) {
  env_.set("MODEL_FILENAME", std::nullopt);
  const fs::path data = *app_->data_dir_;
  const fs::path model = data / "models" / "model.onnx";
  const fs::path out = app_->home() / "child-answer";

  // This process downloads first; its body stalls half-way.
  server_.set_faults([](Faults& f) { f.stall_after = 1024 * 1024; });
  auto first = start_download(*app_, server_.url());
  ASSERT_TRUE(server_.wait_until_stalled());
  const pid_t child = start_child(data, out);
  ASSERT_GT(child, 0);
  const bool child_waited =
      eventually([&] { return fs::exists(out.string() + ".stage-waiting") || fs::exists(out); },
                 20s) &&
      fs::exists(out.string() + ".stage-waiting");
  const size_t requests_while_waiting = server_.requests().size();
  server_.release_stall();

  auto path = await_download(first);
  ASSERT_TRUE(exited_cleanly(child));
  EXPECT_TRUE(child_waited) << "the second process did not wait for the first";
  EXPECT_EQ(requests_while_waiting, 2u) << "the waiting process touched the network";
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(read_file(out), "ok " + *path) << "the second answers the first one's model";
  EXPECT_EQ(read_file(model), server_.body());
  EXPECT_EQ(server_.gets().size(), 1u) << "the model was fetched once";
  EXPECT_FALSE(fs::exists(data / "models" / "model.tmp"));
}

// A partial file held by another process's download is not this process's to delete.
TEST_F(DownloadProcesses, ACancelLeavesAnotherProcesssPartialFile) {
  env_.set("MODEL_FILENAME", std::nullopt);
  const fs::path data = *app_->data_dir_;
  const fs::path partial = data / "models" / "model.tmp";
  const fs::path out = app_->home() / "child-answer";
  server_.set_faults([](Faults& f) { f.stall_after = 1024 * 1024; });
  const pid_t child = start_child(data, out);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(server_.wait_until_stalled(20s));
  ASSERT_TRUE(eventually([&] { return file_length(partial) == 1024 * 1024u; }));

  // This window shows no download: its cancel button was never there, but a cancel of its
  // own (here, without a download) must not reach into the other window's.
  ASSERT_TRUE(cancel_download(*app_).ok());
  EXPECT_EQ(file_length(partial), 1024 * 1024u);
  server_.release_stall();
  ASSERT_TRUE(exited_cleanly(child));
  EXPECT_EQ(read_file(out).substr(0, 3), "ok ");
  EXPECT_EQ(read_file(data / "models" / "model.onnx"), server_.body());
}

}  // namespace
}  // namespace quorv
