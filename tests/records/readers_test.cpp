// Reading the argument records from the JSON the bridge hands over: the accepted forms and
// the exact error text of each way the JSON can fail to fit.
#include <gtest/gtest.h>

#include <string>

#include "records/readers.hpp"

namespace quorv {
namespace {

using nlohmann::json;

// A settings object with every required member, to be varied by the cases.
json settings_with(json changes, std::initializer_list<const char*> remove = {}) {
  // Holds exactly the five required members, so settings_with({}) reads with every optional member
  // empty.
  json s = {{"mode", "foreground"},
            {"outputFormat", "png"},
            {"quality", 90},
            {"bgType", "transparent"},
            {"maintainAspectRatio", true}};
  // Removals run before changes, so a key that is both removed and changed ends up present with
  // the new value.
  for (const char* key : remove)
    s.erase(key);
  // Assigning through operator[] adds or replaces keys. A null value stays as a null member rather
  // than removing the key, which is how the rows make a required member null.
  for (auto& [k, v] : changes.items())
    s[k] = v;
  return s;
}

json params_with(json settings) {
  return {{"filePath", "/pics/a.png"}, {"settings", std::move(settings)}};
}

// Collapses a read to its error text, or to "<read>" on success. A row that unexpectedly reads
// therefore shows that marker in its failure message instead of a blank.
std::string error_of(const json& params) {
  auto r = read_process_params(params);
  return r ? "<read>" : r.error();
}

struct ErrorCase {
  const char* what;
  json params;
  std::string error;
};

class ProcessParamsErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ProcessParamsErrors, AnswersTheReadersText) {
  EXPECT_EQ(error_of(GetParam().params), GetParam().error) << GetParam().what;
}

// The array form of the settings, one element per member in declaration order: mode, outputFormat,
// quality and bgType; then the five optional members as null; then maintainAspectRatio last.
const json kTenElements = json::array(
    {"foreground", "png", 90, "white", nullptr, nullptr, nullptr, nullptr, nullptr, false});

// Trims kTenElements, or pads it with nulls, to n elements. For example, n = 9 drops
// maintainAspectRatio and n = 11 adds one trailing null. Every element that remains reads, so only
// the length is wrong. Too short gives "expected struct X with K elements" and too long gives
// "expected fewer elements in array". An ill-typed element stops the read before the length is
// judged.
json settings_array(size_t n) {
  json a = kTenElements;
  while (a.size() > n)
    a.erase(a.size() - 1);
  while (a.size() < n)
    a.push_back(nullptr);
  return a;
}

// "invalid type" means the JSON kind cannot be the member's type, and "invalid value" means an
// integer outside u32. Floats are rejected even when integral: 1e2 is shown as `100.0`. When
// several members are bad, the one whose key sorts first is reported. Any value error beats a
// missing member, and a missing member is named by declaration order. Errors inside settings
// surface before a missing filePath.
INSTANTIATE_TEST_SUITE_P(
    Table, ProcessParamsErrors,
    ::testing::Values(
        ErrorCase{"quality as float", params_with(settings_with({{"quality", 95.0}})),
                  "invalid type: floating point `95.0`, expected u32"},
        ErrorCase{"quality with exponent",
                  params_with(settings_with(json::parse(R"({"quality": 1e2})"))),
                  "invalid type: floating point `100.0`, expected u32"},
        ErrorCase{"quality negative", params_with(settings_with({{"quality", -1}})),
                  "invalid value: integer `-1`, expected u32"},
        ErrorCase{"quality above u32", params_with(settings_with({{"quality", 4294967296ull}})),
                  "invalid value: integer `4294967296`, expected u32"},
        ErrorCase{"quality as text", params_with(settings_with({{"quality", "high"}})),
                  "invalid type: string \"high\", expected u32"},
        ErrorCase{"optional u32 as float", params_with(settings_with({{"targetWidth", 1.5}})),
                  "invalid type: floating point `1.5`, expected u32"},
        ErrorCase{"required member null", params_with(settings_with({{"mode", nullptr}})),
                  "invalid type: null, expected a string"},
        ErrorCase{"boolean as text", params_with(settings_with({{"maintainAspectRatio", "true"}})),
                  "invalid type: string \"true\", expected a boolean"},
        ErrorCase{"two required missing: the first declared is named",
                  params_with(settings_with({}, {"mode", "quality"})), "missing field `mode`"},
        ErrorCase{"last declared required missing",
                  params_with(settings_with({}, {"maintainAspectRatio"})),
                  "missing field `maintainAspectRatio`"},
        ErrorCase{"mode sorts before quality",
                  params_with(settings_with({{"mode", 5}, {"quality", "x"}})),
                  "invalid type: integer `5`, expected a string"},
        ErrorCase{"bgColor sorts before bgOpacity",
                  params_with(settings_with({{"bgOpacity", -1}, {"bgColor", 7}})),
                  "invalid type: integer `7`, expected a string"},
        ErrorCase{"a value error wins over a missing member",
                  params_with(settings_with({{"quality", "x"}}, {"mode"})),
                  "invalid type: string \"x\", expected u32"},
        ErrorCase{"settings error wins over missing filePath",
                  json{{"settings", settings_with({{"quality", -3}})}},
                  "invalid value: integer `-3`, expected u32"},
        ErrorCase{"filePath sorts before settings", json{{"filePath", 1}, {"settings", "nope"}},
                  "invalid type: integer `1`, expected a string"},
        ErrorCase{"missing settings", json{{"filePath", "a"}}, "missing field `settings`"},
        ErrorCase{"settings as text", params_with("nope"),
                  "invalid type: string \"nope\", expected struct MattingSettings"},
        ErrorCase{"params as text", json("x"),
                  "invalid type: string \"x\", expected struct ProcessParams"},
        ErrorCase{"params null", json(nullptr),
                  "invalid type: null, expected struct ProcessParams"},
        ErrorCase{"params number", json(3),
                  "invalid type: integer `3`, expected struct ProcessParams"},
        ErrorCase{"params empty array", json::array(),
                  "invalid length 0, expected struct ProcessParams with 2 elements"},
        ErrorCase{"params array too long", json::array({"a", kTenElements, 1}),
                  "invalid length 3, expected fewer elements in array"},
        ErrorCase{"settings array of nine", json::array({"a", settings_array(9)}),
                  "invalid length 9, expected struct MattingSettings with 10 elements"},
        ErrorCase{"settings array of eleven", json::array({"a", settings_array(11)}),
                  "invalid length 11, expected fewer elements in array"},
        ErrorCase{"a bad element ends the array before its length is judged",
                  json::array({"a", json::array({5})}),
                  "invalid type: integer `5`, expected a string"},
        ErrorCase{"array element of wrong type", json::array({"a", json::array({"m", "png", -2})}),
                  "invalid value: integer `-2`, expected u32"}));

// With only the required members present, every optional member reads as empty, and filePath and
// the five required values come through unchanged.
TEST(ProcessParamsRead, OnlyRequiredSettingsLeaveOptionalsEmpty) {
  auto r = read_process_params(params_with(settings_with({})));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->filePath, "/pics/a.png");
  const MattingSettings& s = r->settings;
  EXPECT_EQ(s.mode, "foreground");
  EXPECT_EQ(s.outputFormat, "png");
  EXPECT_EQ(s.quality, 90u);
  EXPECT_EQ(s.bgType, "transparent");
  EXPECT_TRUE(s.maintainAspectRatio);
  EXPECT_FALSE(s.bgColor || s.bgImageUrl || s.bgOpacity || s.targetWidth || s.targetHeight);
}

// A null optional member reads the same as an absent one, and an unknown key such as bgGradient is
// skipped whatever its value, so both reads compare equal.
TEST(ProcessParamsRead, NullOptionalsReadAsAbsentAndUnknownKeysAreSkipped) {
  auto with_nulls = read_process_params(params_with(settings_with(
      {{"bgColor", nullptr}, {"targetWidth", nullptr}, {"bgGradient", {{"from", 1}}}})));
  auto plain = read_process_params(params_with(settings_with({})));
  ASSERT_TRUE(with_nulls && plain);
  EXPECT_EQ(*with_nulls, *plain);
}

// Both ends of the u32 range read: 0 and 4294967295. One past the top, 4294967296, is an error row
// in the table above.
TEST(ProcessParamsRead, QualityBoundsAreAccepted) {
  for (uint64_t q : {uint64_t{0}, uint64_t{4294967295}}) {
    auto r = read_process_params(params_with(settings_with({{"quality", q}})));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->settings.quality, q);
  }
}

// The array form maps elements to members by position in declaration order. The ten-element array
// and the object holding the same values therefore give equal records, optional members included.
TEST(ProcessParamsRead, ArrayFormReadsLikeTheObjectForm) {
  json settings = {{"mode", "background"}, {"outputFormat", "webp"},
                   {"quality", 80},        {"bgType", "color"},
                   {"bgColor", "#112233"}, {"bgImageUrl", "u"},
                   {"bgOpacity", 50},      {"targetWidth", 640},
                   {"targetHeight", 480},  {"maintainAspectRatio", false}};
  json as_array = json::array({"/p.png", json::array({"background", "webp", 80, "color", "#112233",
                                                      "u", 50, 640, 480, false})});
  auto from_object = read_process_params(json{{"filePath", "/p.png"}, {"settings", settings}});
  auto from_array = read_process_params(as_array);
  ASSERT_TRUE(from_object) << from_object.error();
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(*from_object, *from_array);
  EXPECT_EQ(from_array->settings.bgColor, "#112233");
  EXPECT_EQ(from_array->settings.targetHeight, 480u);
}

// outputDir, overwrite and useCache come only from top-level object keys. They stay empty when
// absent and are type-checked when present. They have no array position, so the array form still
// allows exactly two elements.
TEST(ProcessParamsRead, OutputOptionsComeFromTheObjectFormOnly) {
  json object = params_with(settings_with({}));
  auto plain = read_process_params(object);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_FALSE(plain->outputDir || plain->overwrite || plain->useCache);

  object["outputDir"] = "/out";
  object["overwrite"] = false;
  object["useCache"] = true;
  auto with_options = read_process_params(object);
  ASSERT_TRUE(with_options) << with_options.error();
  EXPECT_EQ(with_options->outputDir, "/out");
  EXPECT_EQ(with_options->overwrite, false);
  EXPECT_EQ(with_options->useCache, true);

  object["overwrite"] = "no";
  auto wrong = read_process_params(object);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "invalid type: string \"no\", expected a boolean");

  // The array form keeps its two members: a third element is still one too many.
  auto three = read_process_params(json::array({"/p.png", settings_with({}), "/out"}));
  ASSERT_FALSE(three);
  EXPECT_EQ(three.error(), "invalid length 3, expected fewer elements in array");
}

// The two forms nest freely: array params may carry object settings.
TEST(ProcessParamsRead, ObjectSettingsInsideArrayParams) {
  auto r = read_process_params(json::array({"/p.png", settings_with({})}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->settings.mode, "foreground");
}

// With a repeated key the later value is kept. The earlier integer, though of the wrong type for
// mode, causes no error.
TEST(ProcessParamsRead, RepeatedKeyKeepsTheLaterValue) {
  auto r = read_process_params(json::parse(
      R"({"filePath":"a","settings":{"mode":1,"mode":"background","outputFormat":"png",
          "quality":5,"bgType":"white","maintainAspectRatio":true}})"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->settings.mode, "background");
}

// Each known key maps to its position in declaration order, 0 to 9. Any other text maps to 10, one
// past the last member, so matching is exact: a different case or a trailing space does not match.
TEST(MattingSettingsFieldIndex, MapsKeysToDeclarationOrder) {
  const char* keys[] = {"mode",         "outputFormat",       "quality",   "bgType",
                        "bgColor",      "bgImageUrl",         "bgOpacity", "targetWidth",
                        "targetHeight", "maintainAspectRatio"};
  for (size_t i = 0; i < std::size(keys); ++i)
    EXPECT_EQ(matting_settings_field_index(keys[i]), i) << keys[i];
  for (const char* other : {"bgGradient", "Mode", "", "mode "})
    EXPECT_EQ(matting_settings_field_index(other), 10u) << other;
}

// The thumbnail reader keeps the same rules as the settings reader: an object or a two-element
// array, with errors reported in key sort order.
struct ThumbCase {
  const char* what;
  json params;
  std::string error;  // empty: reads as {"/img.jpg", 256}
};

class ThumbnailParamsRead : public ::testing::TestWithParam<ThumbCase> {};

TEST_P(ThumbnailParamsRead, Table) {
  auto r = read_thumbnail_params(GetParam().params);
  if (GetParam().error.empty()) {
    ASSERT_TRUE(r) << GetParam().what << ": " << r.error();
    EXPECT_EQ(*r, (ThumbnailParams{"/img.jpg", 256})) << GetParam().what;
  } else {
    ASSERT_FALSE(r) << GetParam().what;
    EXPECT_EQ(r.error(), GetParam().error) << GetParam().what;
  }
}

// The key must be max_size exactly; maxSize leaves it missing. In the mixed row, max_size is
// reported before the bad path although path is the first member, which shows the key sort order
// at work.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbnailParamsRead,
    ::testing::Values(ThumbCase{"object", json{{"path", "/img.jpg"}, {"max_size", 256}}, ""},
                      ThumbCase{"array", json::array({"/img.jpg", 256}), ""},
                      ThumbCase{"camelCase key", json{{"path", "/img.jpg"}, {"maxSize", 256}},
                                "missing field `max_size`"},
                      ThumbCase{"max_size sorts before path", json{{"path", 3}, {"max_size", -1}},
                                "invalid value: integer `-1`, expected u32"},
                      ThumbCase{
                          "short array", json::array({"/img.jpg"}),
                          "invalid length 1, expected struct ThumbnailParams with 2 elements"},
                      ThumbCase{"long array", json::array({"/img.jpg", 256, true}),
                                "invalid length 3, expected fewer elements in array"},
                      ThumbCase{"boolean", json(true),
                                "invalid type: boolean `true`, expected struct ThumbnailParams"}));

}  // namespace
}  // namespace quorv
