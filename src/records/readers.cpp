#include "records/readers.hpp"

#include <array>

#include "records/struct_reader.hpp"
#include "records/value_rules.hpp"

namespace quorv {
namespace {

using nlohmann::json;
using records::Field;
using records::read_bool;
using records::read_optional_bool;
using records::read_optional_text;
using records::read_optional_u32;
using records::read_text;
using records::read_u32;
using records::store;

using MS = MattingSettings;
const std::array<Field<MS>, 10> kSettingsFields{{
    {"mode", true, store<&MS::mode, read_text>},
    {"outputFormat", true, store<&MS::outputFormat, read_text>},
    {"quality", true, store<&MS::quality, read_u32>},
    {"bgType", true, store<&MS::bgType, read_text>},
    {"bgColor", false, store<&MS::bgColor, read_optional_text>},
    {"bgImageUrl", false, store<&MS::bgImageUrl, read_optional_text>},
    {"bgOpacity", false, store<&MS::bgOpacity, read_optional_u32>},
    {"targetWidth", false, store<&MS::targetWidth, read_optional_u32>},
    {"targetHeight", false, store<&MS::targetHeight, read_optional_u32>},
    {"maintainAspectRatio", true, store<&MS::maintainAspectRatio, read_bool>},
}};

using PP = ProcessParams;
// The array form holds the first two members only, so its length rule stays at two.
constexpr size_t kProcessArrayFields = 2;
const std::array<Field<PP>, 5> kProcessFields{{
    {"filePath", true, store<&PP::filePath, read_text>},
    {"settings", true, store<&PP::settings, read_matting_settings>},
    {"outputDir", false, store<&PP::outputDir, read_optional_text>},
    {"overwrite", false, store<&PP::overwrite, read_optional_bool>},
    {"useCache", false, store<&PP::useCache, read_optional_bool>},
}};

using TP = ThumbnailParams;
const std::array<Field<TP>, 2> kThumbnailFields{{
    {"path", true, store<&TP::path, read_text>},
    {"max_size", true, store<&TP::max_size, read_u32>},
}};

}  // namespace

MaskMode MattingSettings::mask_mode() const {
  return mode == "background" ? MaskMode::background : MaskMode::foreground;
}

BackgroundKind MattingSettings::background_kind() const {
  if (bgType == "color") return BackgroundKind::color;
  if (bgType == "checkerboard") return BackgroundKind::checkerboard;
  return BackgroundKind::white;
}

size_t matting_settings_field_index(std::string_view key) {
  return records::field_index<MS>(kSettingsFields, key);
}

Result<MattingSettings> read_matting_settings(const json& value) {
  return records::read_record<MS>(value, kSettingsFields, "struct MattingSettings");
}

Result<ProcessParams> read_process_params(const json& value) {
  return records::read_record<PP>(value, kProcessFields, "struct ProcessParams",
                                  kProcessArrayFields);
}

Result<ThumbnailParams> read_thumbnail_params(const json& value) {
  return records::read_record<TP>(value, kThumbnailFields, "struct ThumbnailParams");
}

}  // namespace quorv
