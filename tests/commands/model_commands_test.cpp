// init_model and is_model_loaded through the dispatcher, on the fake application's model slot.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>
#include <vector>

#include "commands/dispatcher.hpp"
#include "models/model_test_support.hpp"
#include "support/fake_app.hpp"

namespace quorv {
namespace {

using nlohmann::json;
using testing::FakeApp;
using testing::model_fixture;

class ModelCommandsTest : public ::testing::Test {
 protected:
  Reply call(std::string name, Payload payload) {
    auto out = testing::call_with(dispatch, app_, std::move(name), std::move(payload));
    EXPECT_TRUE(out.handled);
    return out.reply;
  }
  std::string loaded() { return call("is_model_loaded", json::object()).json; }

  std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>();
};

TEST_F(ModelCommandsTest, IsModelLoadedIsFalseUntilTheFirstSuccessfulInit) {
  EXPECT_EQ(loaded(), "false") << "loaded before init";
  const Reply r = call("init_model", json{{"modelPath", model_fixture("valid")}});
  EXPECT_TRUE(r.ok) << r.json;
  EXPECT_EQ(r.json, "null");
  EXPECT_EQ(loaded(), "true") << "not loaded after init";
}

TEST_F(ModelCommandsTest, ProviderPlaysNoPart) {
  // nullopt: the key is absent.
  const std::optional<json> providers[] = {std::nullopt, json(nullptr), json("coreml"), json("cpu"),
                                           json("")};
  for (const auto& provider : providers) {
    json missing = {{"modelPath", "/no/such/model.onnx"}};
    json valid = {{"modelPath", model_fixture("valid")}};
    if (provider) {
      missing["provider"] = *provider;
      valid["provider"] = *provider;
    }
    const Reply miss = call("init_model", missing);
    EXPECT_FALSE(miss.ok);
    EXPECT_EQ(json::parse(miss.json), "模型文件不存在: \"/no/such/model.onnx\"") << missing;
    const Reply ok = call("init_model", valid);
    EXPECT_TRUE(ok.ok) << ok.json;
    EXPECT_EQ(ok.json, "null");
  }
}

TEST_F(ModelCommandsTest, EmptyPathAnswersAnEmptyQuotedPath) {
  const Reply r = call("init_model", json{{"modelPath", ""}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(json::parse(r.json), "模型文件不存在: \"\"");
}

TEST_F(ModelCommandsTest, AFailedInitKeepsTheEarlierModel) {
  ASSERT_EQ(call("init_model", json{{"modelPath", model_fixture("valid")}}).json, "null");
  testing::TempDir dir;
  const auto junk = dir.path() / "junk.onnx";
  std::ofstream(junk) << "not a model";
  for (const auto& path : {junk, dir.path()}) {
    const Reply r = call("init_model", json{{"modelPath", path.string()}});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(json::parse(r.json).get<std::string>().starts_with("模型初始化失败: ")) << r.json;
    EXPECT_EQ(loaded(), "true");
  }
}

// A load takes seconds for the real model; the window's thread, which dispatches, must not
// wait for it. Here the slot is held by a running "inference", so any load waits for it.
TEST_F(ModelCommandsTest, ALoadLeavesTheDispatchingThreadFree) {
  ASSERT_EQ(call("init_model", json{{"modelPath", model_fixture("valid")}}).json, "null");
  std::promise<void> entered;
  std::promise<void> release;
  auto inference = std::async(std::launch::async, [&] {
    return app_->model_slot().with_model([&](BiRefNetModel&) -> Result<void> {
      entered.set_value();
      release.get_future().wait();
      return {};
    });
  });
  entered.get_future().wait();
  auto dispatched = std::async(std::launch::async, [&] {
    return testing::start_call(dispatch, app_, "init_model",
                               json{{"modelPath", model_fixture("valid")}});
  });
  // Only a fault makes this wait at all; the bound keeps the test from hanging on it.
  const bool returned = dispatched.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  release.set_value();
  EXPECT_TRUE(returned) << "dispatching init_model waited for the load";
  auto started = dispatched.get();
  ASSERT_TRUE(started.handled);
  ASSERT_TRUE(inference.get().ok());
  const Reply r = started.reply.get();
  EXPECT_TRUE(r.ok) << r.json;
  EXPECT_EQ(r.json, "null");
  EXPECT_EQ(loaded(), "true");
}

// Loads called one after another each answer their own outcome, and they run in call order:
// a failing load called last leaves the model of the earlier good one. (The replies of loads
// that end close together may reach the page in either order; the gate orders the loads.)
TEST_F(ModelCommandsTest, LoadsRunInCallOrderAndEachAnswersItsOwnOutcome) {
  testing::TempDir dir;
  const auto junk = dir.path() / "junk.onnx";
  std::ofstream(junk) << "not a model";
  std::vector<testing::StartedCall> calls;
  for (int i = 0; i < 4; ++i) {
    const std::string path = i % 2 == 0 ? model_fixture("valid") : junk.string();
    calls.push_back(testing::start_call(dispatch, app_, "init_model", json{{"modelPath", path}}));
  }
  for (size_t i = 0; i < calls.size(); ++i) {
    ASSERT_TRUE(calls[i].handled);
    EXPECT_EQ(calls[i].reply.get().ok, i % 2 == 0) << i;
  }
  EXPECT_EQ(loaded(), "true");
}

TEST_F(ModelCommandsTest, IsModelLoadedIgnoresItsPayload) {
  const std::string plain = loaded();
  for (Payload p : {Payload{json{{"modelPath", 5}}}, Payload{RawPayload{9}},
                    Payload{json::array({1})}, Payload{json("text")}}) {
    const Reply r = call("is_model_loaded", p);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.json, plain);
  }
}

}  // namespace
}  // namespace quorv
