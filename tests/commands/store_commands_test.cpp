// The model-store rows through dispatch(), as the shell calls them: reply texts with their
// key order, folder creation, the download as a task with its events, and the cancel.
#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "modelstore/download_support.hpp"
#include "modelstore/model_server.hpp"
#include "modelstore/scoped_env.hpp"
#include "modelstore/store_settings.hpp"
#include "support/fake_app.hpp"
#include "util/fs.hpp"

namespace quorv {
namespace {

using namespace quorv::testing;
using namespace std::chrono_literals;
using nlohmann::json;

class StoreCommands : public ::testing::Test {
 protected:
  // Both variables are cleared for every test, so results do not depend on the runner's
  // environment; a test that needs a value sets it with env_.set.
  StoreCommands() {
    env_.set("MODEL_FILENAME", std::nullopt);
    env_.set("MODEL_URL", std::nullopt);
  }

  // Runs a named command through dispatch against this fixture's FakeApp, as the shell would, with
  // an empty JSON object as the default payload.
  CallOutcome call(std::string name, Payload payload = json::object()) {
    return call_with(dispatch, app_, std::move(name), std::move(payload));
  }
  // Checks that dispatch handled the call and replied ok, then returns the raw reply text, so
  // callers compare exact JSON text and key order is part of each expectation.
  static std::string ok_json(const CallOutcome& out) {
    EXPECT_TRUE(out.handled);
    EXPECT_TRUE(out.reply.ok) << out.reply.json;
    return out.reply.json;
  }
  // Error replies are compared as their JSON string; a reply that parses to anything else yields
  // "" so the caller's EXPECT_EQ reports the mismatch.
  static std::string failure_text(const CallOutcome& out) {
    EXPECT_TRUE(out.handled);
    EXPECT_FALSE(out.reply.ok) << out.reply.json;
    const json j = json::parse(out.reply.json);
    return j.is_string() ? j.get<std::string>() : "";
  }

  // Every store path sits under the app's data_dir_, and these helpers dereference it, so they are
  // only called while it is set.
  fs::path models() const { return *app_->data_dir_ / "models"; }
  fs::path model() const { return models() / "model.onnx"; }
  fs::path partial() const { return models() / "model.tmp"; }
  // The path as JSON text with escaping, exactly as it appears inside a reply, e.g.
  // "\"/d/models/model.onnx\"" when the path has no characters to escape.
  static std::string quoted(const fs::path& p) { return json(path_text(p)).dump(); }

  ScopedEnv env_;
  std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>();
};

// check_model creates the models folder even when no model exists, ignores unknown payload keys,
// and takes its file name from MODEL_FILENAME within the same folder.
TEST_F(StoreCommands, CheckModelReportsTheModelAndCreatesTheFolder) {
  EXPECT_EQ(ok_json(call("check_model")),
            R"({"exists":false,"path":)" + quoted(model()) + R"(,"size_bytes":0})");
  EXPECT_TRUE(fs::is_directory(models()));

  // 4321 bytes are written so size_bytes must read back exactly 4321, not a rounded or default
  // value.
  write_file(model(), std::string(4321, 'm'));
  EXPECT_EQ(ok_json(call("check_model", json{{"unrelated", 1}})),
            R"({"exists":true,"path":)" + quoted(model()) + R"(,"size_bytes":4321})");

  env_.set("MODEL_FILENAME", "other.onnx");
  EXPECT_EQ(json::parse(ok_json(call("check_model")))["path"], path_text(models() / "other.onnx"));
}

TEST_F(StoreCommands, GetModelDirAnswersTheCreatedFolder) {
  EXPECT_EQ(ok_json(call("get_model_dir")), quoted(models()));
  EXPECT_TRUE(fs::is_directory(models()));
}

// With no data dir, each store command fails with the same text rather than touching the file
// system; download_model is checked separately because it runs as a task.
TEST_F(StoreCommands, FolderFailuresReachThePage) {
  app_->data_dir_.reset();
  for (const char* name : {"check_model", "get_model_dir", "cancel_download"}) {
    EXPECT_EQ(failure_text(call(name)), "unknown path") << name;
  }
  EXPECT_EQ(failure_text(call("download_model")), "unknown path");
}

TEST_F(StoreCommands, SourcesAnswerInOrderWithTheirKeys) {
  env_.set("MODEL_URL", "https://files.test/m/");
  // Only the first source follows MODEL_URL: its base ends in '/', so its url is the base with
  // model.onnx appended; the other two use fixed hosts with the same hub path and are not the
  // default.
  const std::string text = ok_json(call("get_model_sources"));
  const std::string hub = "/onnx-community/BiRefNet-ONNX/resolve/main/onnx/model.onnx";
  EXPECT_EQ(text,
            R"([{"id":"modelscope","name":"ModelScope","description":"魔搭社区，国内可直接访问",)"
            R"("url":"https://files.test/m/model.onnx","default":true},)"
            R"({"id":"huggingface","name":"HuggingFace","description":"海外源，需科学上网",)"
            R"("url":"https://)" +
                std::string(HUGGINGFACE_HOST) + hub +
                R"(","default":false},)"
                R"({"id":"hf-mirror","name":"HF Mirror","description":"HuggingFace 国内镜像",)"
                R"("url":"https://)" +
                std::string(HF_MIRROR_HOST) + hub + R"(","default":false}])");
}

TEST_F(StoreCommands, DownloadUrlLabelFollowsTheBaseUrl) {
  // Without MODEL_URL the label is a fixed text; a base on the first source's host or on
  // huggingface.co selects that source's name instead.
  EXPECT_EQ(ok_json(call("get_model_download_url")), json("自动配置").dump());
  env_.set("MODEL_URL", "https://" + std::string(MODELSCOPE_HOST) + "/m/");
  EXPECT_EQ(ok_json(call("get_model_download_url")), json("ModelScope").dump());
  env_.set("MODEL_URL", "https://huggingface.co/org/repo");
  EXPECT_EQ(ok_json(call("get_model_download_url")), json("HuggingFace").dump());
}

class DownloadCommands : public StoreCommands {
 protected:
  // The served body is 17 bytes longer than 2 MiB, so the transfer reaches the server's full
  // length only past a whole MiB boundary.
  ModelServer server_{model_bytes(2 * 1024 * 1024 + 17)};
};

// Expected event order: progress events with five keys in a fixed order, then a verifying stage,
// then completion whose payload has the same shape as a check_model reply.
TEST_F(DownloadCommands, DownloadsTheChosenSourceAndAnnouncesCompletion) {
  const auto out = call("download_model", json{{"sourceUrl", server_.url()}});
  EXPECT_EQ(ok_json(out), quoted(model()));
  EXPECT_EQ(read_file(model()), server_.body());
  const auto events = app_->events_seen();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "model-download-complete");
  EXPECT_EQ(events.back().payload.dump(), R"({"exists":true,"path":)" + quoted(model()) +
                                              R"(,"size_bytes":)" +
                                              std::to_string(server_.body().size()) + "}");
  // The whole file is announced as being checked just before it is put in place.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2].name, "model-download-stage");
  EXPECT_EQ(events[events.size() - 2].payload.dump(), R"({"stage":"verifying"})");
  // Covers every event before the last two; i + 2 < size avoids unsigned underflow, and with
  // exactly two events no progress event is checked.
  for (size_t i = 0; i + 2 < events.size(); ++i) {
    EXPECT_EQ(events[i].name, "model-download-progress");
    EXPECT_EQ(keys(events[i].payload),
              (std::vector<std::string>{"bytes_downloaded", "total_bytes", "percentage",
                                        "speed_mbps", "eta_seconds"}));
  }
}

TEST_F(DownloadCommands, AbsentOrNullSourceUsesTheConfiguredUrl) {
  env_.set("MODEL_URL", server_.url("/files/"));
  // A missing key and an explicit null both fall back to MODEL_URL; the model is removed first so
  // each round ends with a downloaded file, and every request must hit /files/model.onnx.
  for (const json& payload : {json::object(), json{{"sourceUrl", nullptr}}}) {
    fs::remove(model());
    EXPECT_EQ(ok_json(call("download_model", payload)), quoted(model())) << payload;
  }
  for (const auto& r : server_.requests())
    EXPECT_EQ(r.path, "/files/model.onnx");
}

TEST_F(DownloadCommands, MalformedSourceIsAnArgumentError) {
  // A non-string value and a raw byte payload both fail argument parsing, and the empty request
  // list shows no transfer was started.
  EXPECT_EQ(failure_text(call("download_model", json{{"sourceUrl", 5}})),
            "invalid args `sourceUrl` for command `download_model`: invalid type: integer `5`, "
            "expected a string");
  EXPECT_EQ(failure_text(call("download_model", RawPayload{1, 2})),
            "invalid args `sourceUrl` for command `download_model`: command download_model "
            "expected a value for key sourceUrl but the IPC call used a bytes payload");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(DownloadCommands, CancelDuringTheTransferEndsTheDownload) {
  // The server stops sending after 32 KiB, so waiting for the stall and for the partial file
  // guarantees that cancel arrives during the transfer.
  server_.set_faults([](Faults& f) { f.stall_after = 32 * 1024; });
  auto running = std::async(std::launch::async, [&] {
    return call("download_model", json{{"sourceUrl", server_.url()}});
  });
  ASSERT_TRUE(server_.wait_until_stalled());
  ASSERT_TRUE(eventually([&] { return fs::exists(partial()); }));

  // cancel replies null at once; the running call must then finish within 15 s with the cancelled
  // text, leaving no partial file, no model and no completion event.
  EXPECT_EQ(ok_json(call("cancel_download")), "null");
  ASSERT_EQ(running.wait_for(15s), std::future_status::ready);
  EXPECT_EQ(failure_text(running.get()), "下载已取消");
  // The download held the partial file; it deleted it as it stopped.
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_FALSE(fs::exists(model()));
  EXPECT_TRUE(payloads(*app_, "model-download-complete").empty());
}

TEST_F(DownloadCommands, CancelBeforeADownloadOnlyDiscardsThePartialFile) {
  // With no download running, cancel only deletes the leftover 1000-byte partial, so the next
  // download sends no Range header and fetches the whole body.
  write_file(partial(), server_.body().substr(0, 1000));
  EXPECT_EQ(ok_json(call("cancel_download")), "null");
  EXPECT_FALSE(fs::exists(partial()));

  EXPECT_EQ(ok_json(call("download_model", json{{"sourceUrl", server_.url()}})), quoted(model()));
  EXPECT_EQ(server_.gets().at(0).range, "") << "starts from the first byte";
  EXPECT_EQ(read_file(model()), server_.body());
}

// A refused resume is no dead end: the same call starts again from byte 0.
TEST_F(DownloadCommands, ARefusedResumeStartsAfresh) {
  // The 1000-byte partial makes the first GET ask for bytes=1000-; when the server refuses the
  // range, a second GET without a range follows and a restarted stage event is sent.
  write_file(partial(), server_.body().substr(0, 1000));
  server_.set_faults([](Faults& f) { f.refuse_range = true; });
  EXPECT_EQ(ok_json(call("download_model", json{{"sourceUrl", server_.url()}})), quoted(model()));
  EXPECT_EQ(read_file(model()), server_.body());
  const auto gets = server_.gets();
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[0].range, "bytes=1000-");
  EXPECT_EQ(gets[1].range, "");
  EXPECT_EQ(payloads(*app_, "model-download-stage").at(0).dump(), R"({"stage":"restarted"})");
}

}  // namespace
}  // namespace quorv
