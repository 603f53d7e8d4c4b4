/*
 * Checks how the model download URL and its source label are derived from the MODEL_URL and
 * MODEL_FILENAME environment variables. It also checks the shape of the build's default hosts, the
 * fixed list of three model sources, and the key order of the model records' JSON. Each test sets
 * the variables through a ScopedEnv, so values from the real environment cannot reach the
 * expectations; passing nullopt to set leaves a variable unset. The URL rules run as one
 * parameterised table, and the other checks are separate tests.
 */
#include "modelstore/store_settings.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "modelstore/model_records.hpp"
#include "modelstore/scoped_env.hpp"
#include "util/json_describe.hpp"

namespace quorv {
namespace {

using testing::ScopedEnv;

// One row of the URL table. A nullopt in model_url or file_name leaves that variable unset, while
// an empty string sets it to empty; the rows show that the two read differently.
struct UrlCase {
  const char* what;
  std::optional<std::string> model_url;
  std::optional<std::string> file_name;
  std::string expected_url;  // "<default>" stands for DEFAULT_MODEL_BASE_URL
  std::string expected_label;
};

// Replaces a leading "<default>" marker with DEFAULT_MODEL_BASE_URL, so rows can name the build's
// base without spelling it out. For example, "<default>model.onnx" becomes the base URL, which
// ends in "/models/", followed by model.onnx. Text without the marker comes back unchanged.
std::string expand(const std::string& text) {
  const std::string marker = "<default>";
  if (!text.starts_with(marker)) return text;
  return std::string(DEFAULT_MODEL_BASE_URL) + text.substr(marker.size());
}

class DownloadUrlRules : public ::testing::TestWithParam<UrlCase> {};

TEST_P(DownloadUrlRules, FollowTheEnvironment) {
  const UrlCase& c = GetParam();
  ScopedEnv env;
  env.set("MODEL_URL", c.model_url);
  env.set("MODEL_FILENAME", c.file_name);
  EXPECT_EQ(model_download_url(), expand(c.expected_url)) << c.what;
  EXPECT_EQ(download_url_label(), c.expected_label) << c.what;
}

// A MODEL_URL ending in .onnx, or containing lowercase "huggingface", is used whole, and
// MODEL_FILENAME is then ignored. Otherwise the file name is appended, after a slash unless the
// URL already ends in one; it is model.onnx when unset or invalid UTF-8, and is inserted
// unescaped. The label is ModelScope if "modelscope" appears, since that test comes first;
// otherwise it is HuggingFace if the lowercase host appears, and the generic label in every other
// case. Invalid UTF-8 counts as unset, but an empty value counts as set: an empty URL gives
// "/model.onnx".
INSTANTIATE_TEST_SUITE_P(
    Table, DownloadUrlRules,
    ::testing::Values(
        UrlCase{"nothing set", std::nullopt, std::nullopt, "<default>model.onnx", "自动配置"},
        UrlCase{"folder with slash", "https://files.test/m/", std::nullopt,
                "https://files.test/m/model.onnx", "自动配置"},
        UrlCase{"file URL", "https://files.test/m/custom.onnx", "other.onnx",
                "https://files.test/m/custom.onnx", "自动配置"},
        UrlCase{"bare .onnx", ".onnx", std::nullopt, ".onnx", "自动配置"},
        UrlCase{"hub folder", "https://huggingface.co/org/repo", std::nullopt,
                "https://huggingface.co/org/repo", "HuggingFace"},
        UrlCase{"hub in capitals", "https://HuggingFace.co/org/repo", std::nullopt,
                "https://HuggingFace.co/org/repo/model.onnx", "自动配置"},
        UrlCase{"modelscope folder", "https://www.modelscope.cn/models/x", std::nullopt,
                "https://www.modelscope.cn/models/x/model.onnx", "ModelScope"},
        UrlCase{"modelscope wins over huggingface", "https://modelscope.cn/huggingface",
                std::nullopt, "https://modelscope.cn/huggingface", "ModelScope"},
        UrlCase{"plain folder", "https://files.test/m", std::nullopt,
                "https://files.test/m/model.onnx", "自动配置"},
        UrlCase{"empty URL is set", "", std::nullopt, "/model.onnx", "自动配置"},
        UrlCase{"invalid UTF-8 URL is unset", "https://files.test/\xff/", std::nullopt,
                "<default>model.onnx", "自动配置"},
        UrlCase{"other file name", std::nullopt, "birefnet-lite.onnx",
                "<default>birefnet-lite.onnx", "自动配置"},
        UrlCase{"file name inserted unescaped", "https://files.test", "a b?.onnx",
                "https://files.test/a b?.onnx", "自动配置"},
        UrlCase{"empty file name is set", "https://files.test/", "", "https://files.test/",
                "自动配置"},
        UrlCase{"invalid UTF-8 file name is unset", "https://files.test/", "\xc3(.onnx",
                "https://files.test/model.onnx", "自动配置"}));

// Only the shape of the defaults is pinned: an https base ending in /models/, so that appending a
// file name yields a URL inside that folder, and a user agent of exactly 117 bytes.
TEST(DownloadUrlDefaults, AreOnTheBuildsHosts) {
  EXPECT_TRUE(DEFAULT_MODEL_BASE_URL.starts_with("https://"));
  EXPECT_TRUE(DEFAULT_MODEL_BASE_URL.ends_with("/models/"));
  EXPECT_EQ(BROWSER_USER_AGENT.size(), 117u);
}

// MODEL_FILENAME is set so the test can tell which source URLs follow it. Only the first source,
// the default, is built from DEFAULT_MODEL_BASE_URL plus the file name.
TEST(ModelSources, ThreeInFixedOrderWithOneDefault) {
  ScopedEnv env;
  env.set("MODEL_URL", std::nullopt);
  env.set("MODEL_FILENAME", "other.onnx");
  const auto sources = model_sources();
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0].id, "modelscope");
  EXPECT_EQ(sources[0].name, "ModelScope");
  EXPECT_EQ(sources[0].description, "魔搭社区，国内可直接访问");
  EXPECT_EQ(sources[0].url, std::string(DEFAULT_MODEL_BASE_URL) + "other.onnx");
  EXPECT_EQ(sources[1].id, "huggingface");
  EXPECT_EQ(sources[1].name, "HuggingFace");
  EXPECT_EQ(sources[1].description, "海外源，需科学上网");
  EXPECT_EQ(sources[2].id, "hf-mirror");
  EXPECT_EQ(sources[2].name, "HF Mirror");
  EXPECT_EQ(sources[2].description, "HuggingFace 国内镜像");
  // The hub URLs do not follow MODEL_FILENAME.
  const std::string path = "/onnx-community/BiRefNet-ONNX/resolve/main/onnx/model.onnx";
  EXPECT_EQ(sources[1].url, "https://" + std::string(HUGGINGFACE_HOST) + path);
  EXPECT_EQ(sources[2].url, "https://" + std::string(HF_MIRROR_HOST) + path);
  EXPECT_TRUE(sources[0].is_default);
  EXPECT_FALSE(sources[1].is_default);
  EXPECT_FALSE(sources[2].is_default);
}

// With MODEL_URL pointing at a hub file, the first source takes that URL unchanged but keeps its
// own name, so its name does not follow the URL's host the way download_url_label does.
TEST(ModelSources, FirstKeepsItsNameWhateverTheUrl) {
  ScopedEnv env;
  env.set("MODEL_URL", "https://huggingface.co/x/model.onnx");
  const auto sources = model_sources();
  EXPECT_EQ(sources[0].name, "ModelScope");
  EXPECT_EQ(sources[0].url, "https://huggingface.co/x/model.onnx");
}

// Pins the serialized key order to the records' member order. It also shows ModelSource's
// is_default member written under the key "default".
TEST(ModelRecordsJson, KeepTheirKeyOrder) {
  EXPECT_EQ(to_json_text(to_json(ModelStatus{true, "/m/model.onnx", 12})),
            R"({"exists":true,"path":"/m/model.onnx","size_bytes":12})");
  EXPECT_EQ(to_json_text(to_json(ModelSource{"i", "n", "d", "u", true})),
            R"({"id":"i","name":"n","description":"d","url":"u","default":true})");
}

}  // namespace
}  // namespace quorv
