/*
 * Holds the field tables for MattingSettings, ProcessParams and ThumbnailParams, and hands each
 * JSON value to struct_reader's object or array reader with the matching table. Every record has
 * an object entry, an array entry, and a read_any entry that picks between them by the value's
 * kind. ProcessParams reads its settings member through read_matting_settings, so nested settings
 * may also be an object or an array.
 */
#include "records/readers.hpp"

#include <array>

#include "records/struct_reader.hpp"
#include "records/value_rules.hpp"
#include "util/json_describe.hpp"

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
// The table order is declaration order. It fixes each member's array position and the number
// matting_settings_field_index reports. An object needs only the required entries, but an array
// needs all ten, with null standing in for an absent optional.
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
// An array supplies only the first two entries. outputDir, overwrite and useCache can come from an
// object alone.
const std::array<Field<PP>, 5> kProcessFields{{
    {"filePath", true, store<&PP::filePath, read_text>},
    {"settings", true, store<&PP::settings, read_matting_settings>},
    {"outputDir", false, store<&PP::outputDir, read_optional_text>},
    {"overwrite", false, store<&PP::overwrite, read_optional_bool>},
    {"useCache", false, store<&PP::useCache, read_optional_bool>},
}};

using TP = ThumbnailParams;
// The array form is [path, max_size], and an object must hold both keys.
const std::array<Field<TP>, 2> kThumbnailFields{{
    {"path", true, store<&TP::path, read_text>},
    {"max_size", true, store<&TP::max_size, read_u32>},
}};

// Wraps field_index over the given table as a callable from key to member number. The table size
// means the key names no member.
template <class R>
auto direct_index(std::span<const Field<R>> fields) {
  return [fields](std::string_view key) { return records::field_index(fields, key); };
}

// Objects and arrays go to their readers; any other kind is refused by its description.
template <class R, class FromObject, class FromArray>
Result<R> read_any(const json& v, FromObject from_object, FromArray from_array,
                   std::string_view expecting) {
  if (v.is_object()) return from_object(v);
  if (v.is_array()) return from_array(v);
  // Strings, numbers, booleans and null all end here. The message names the kind it saw and the
  // record it expected.
  return fail(invalid_type_text(v, expecting));
}

}  // namespace

std::string_view process_params_expecting() {
  return "struct ProcessParams";
}
std::string_view matting_settings_expecting() {
  return "struct MattingSettings";
}
std::string_view thumbnail_params_expecting() {
  return "struct ThumbnailParams";
}

// An unknown key gives 10, the table size. For example, "extra" gives 10 and "quality" gives 2.
size_t matting_settings_field_index(std::string_view key) {
  return records::field_index<MS>(kSettingsFields, key);
}

Result<MattingSettings> matting_settings_from_object(const json& object) {
  return records::read_object<MS>(object, kSettingsFields, matting_settings_field_index);
}
Result<MattingSettings> matting_settings_from_array(const json& array) {
  return records::read_array<MS>(array, kSettingsFields, matting_settings_expecting());
}
Result<MattingSettings> read_matting_settings(const json& value) {
  return read_any<MS>(value, matting_settings_from_object, matting_settings_from_array,
                      matting_settings_expecting());
}

Result<ProcessParams> process_params_from_object(const json& object) {
  return records::read_object<PP>(object, kProcessFields, direct_index<PP>(kProcessFields));
}
Result<ProcessParams> process_params_from_array(const json& array) {
  // A three-element array fails with "invalid length 3, expected fewer elements in array". A
  // one-element array fails with "invalid length 1, expected struct ProcessParams with 2
  // elements".
  return records::read_array<PP>(array, std::span(kProcessFields).first(kProcessArrayFields),
                                 process_params_expecting());
}
Result<ProcessParams> read_process_params(const json& value) {
  return read_any<PP>(value, process_params_from_object, process_params_from_array,
                      process_params_expecting());
}

Result<ThumbnailParams> thumbnail_params_from_object(const json& object) {
  return records::read_object<TP>(object, kThumbnailFields, direct_index<TP>(kThumbnailFields));
}
Result<ThumbnailParams> thumbnail_params_from_array(const json& array) {
  return records::read_array<TP>(array, kThumbnailFields, thumbnail_params_expecting());
}
Result<ThumbnailParams> read_thumbnail_params(const json& value) {
  return read_any<TP>(value, thumbnail_params_from_object, thumbnail_params_from_array,
                      thumbnail_params_expecting());
}

}  // namespace quorv
