// The dispatcher's contract, seen from the shell: exact name matching, argument errors
// with their texts, and how replies are encoded. Uses the model commands as the example
// rows, through dispatch() exactly as the shell calls it.
#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "support/fake_app.hpp"

namespace quorv {
namespace {

using nlohmann::json;
using testing::FakeApp;

class DispatcherTest : public ::testing::Test {
 protected:
  testing::CallOutcome call(std::string name, Payload payload) {
    return testing::call_with(dispatch, app_, std::move(name), std::move(payload));
  }
  // The text of a failure reply, which travels as a JSON string.
  static std::string failure_text(const testing::CallOutcome& out) {
    EXPECT_TRUE(out.handled);
    EXPECT_FALSE(out.reply.ok) << out.reply.json;
    const json j = json::parse(out.reply.json);
    EXPECT_TRUE(j.is_string()) << out.reply.json;
    return j.is_string() ? j.get<std::string>() : "";
  }

  std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>();
};

TEST_F(DispatcherTest, OnlyExactNamesAreHandledAndOthersAreLeftUntouched) {
  const std::string names[] = {"Init_model",          "INIT_MODEL",
                               "init_model ",         " init_model",
                               "init_mode",           "init_models",
                               "is_model_loade",      "",
                               "plugin:dialog|open",  std::string("init_model\0", 11),
                               "init_model__",        "is_model_loaded_",
                               "is_model_loaded_xyzw"};
  for (const std::string& name : names) {
    bool answered = false;
    CommandCall c;
    c.name = name;
    c.payload = json{{"modelPath", "/x"}};
    c.app = app_;
    c.reply = ReplyChannel([&](Reply) { answered = true; });
    EXPECT_FALSE(dispatch(c)) << "'" << name << "'";
    EXPECT_FALSE(c.reply.answered()) << "'" << name << "'";
    EXPECT_EQ(c.name, name);  // still holds the name for the shell's "not found" answer
    EXPECT_FALSE(answered);
  }
}

TEST_F(DispatcherTest, LookupFindsTheRowOfTheExactName) {
  for (std::string_view name : {"init_model", "is_model_loaded"}) {
    const CommandRow* row = find_command(name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->name, name);
  }
}

struct ArgCase {
  const char* what;
  Payload payload;
  std::string error;
};

class InitModelArgs : public DispatcherTest, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(InitModelArgs, AreRefusedBeforeTheBodyRuns) {
  EXPECT_EQ(failure_text(call("init_model", GetParam().payload)), GetParam().error)
      << GetParam().what;
}

const std::string kMissingPath =
    "invalid args `modelPath` for command `init_model`: command init_model missing required key "
    "modelPath";

INSTANTIATE_TEST_SUITE_P(
    Table, InitModelArgs,
    ::testing::Values(
        ArgCase{"empty object", json::object(), kMissingPath},
        ArgCase{"both missing, modelPath read first", json{{"other", 1}}, kMissingPath},
        ArgCase{"payload not an object", json::array({"/m.onnx"}), kMissingPath},
        ArgCase{"modelPath null", json{{"modelPath", nullptr}},
                "invalid args `modelPath` for command `init_model`: invalid type: null, "
                "expected a string"},
        ArgCase{"modelPath number", json{{"modelPath", 3}},
                "invalid args `modelPath` for command `init_model`: invalid type: integer `3`, "
                "expected a string"},
        ArgCase{"bytes payload", RawPayload{1, 2, 3},
                "invalid args `modelPath` for command `init_model`: command init_model expected "
                "a value for key modelPath but the IPC call used a bytes payload"},
        // A path that does not exist would answer 模型文件不存在; the provider error proves
        // the body never ran.
        ArgCase{"provider number", json{{"modelPath", "/no/such.onnx"}, {"provider", 5}},
                "invalid args `provider` for command `init_model`: invalid type: integer `5`, "
                "expected a string"},
        ArgCase{"provider object",
                json{{"modelPath", "/no/such.onnx"}, {"provider", json::object()}},
                "invalid args `provider` for command `init_model`: invalid type: map, expected a "
                "string"}));

TEST_F(DispatcherTest, FailureTextsTravelAsJsonStrings) {
  // Quotes, backslashes and control characters of the text are escaped once more by the
  // JSON encoding; other characters are written as they are.
  auto out = call("init_model", json{{"modelPath", "C:\\a\"b\n"}});
  EXPECT_EQ(failure_text(out), "模型文件不存在: \"C:\\\\a\\\"b\\n\"");
  EXPECT_EQ(out.reply.json, R"("模型文件不存在: \"C:\\\\a\\\"b\\n\"")");
}

TEST_F(DispatcherTest, ResultsAreJsonText) {
  auto loaded = call("is_model_loaded", json{{"ignored", "key"}});
  ASSERT_TRUE(loaded.handled);
  EXPECT_TRUE(loaded.reply.ok);
  EXPECT_TRUE(loaded.reply.json == "true" || loaded.reply.json == "false") << loaded.reply.json;

  auto init = call("init_model",
                   json{{"modelPath", std::string(QUORV_FIXTURES_DIR) + "/models/valid.onnx"}});
  ASSERT_TRUE(init.handled);
  EXPECT_TRUE(init.reply.ok) << init.reply.json;
  EXPECT_EQ(init.reply.json, "null");
  EXPECT_EQ(call("is_model_loaded", RawPayload{}).reply.json, "true");
}

}  // namespace
}  // namespace quorv
