/*
 * Builds the DialogRequest for each kind of dialog the shell opens, and renders one as a JSON
 * record. The builders set only some fields through designated initializers, and the rest keep the
 * struct's defaults. request_record writes every field back out, so a test can compare what was
 * asked.
 */
#include "shell/rules/dialog_request.hpp"

#include <utility>

#include "util/fs.hpp"

namespace quorv::shell {
namespace {

using nlohmann::ordered_json;

// The return after the switch is reached only for a value outside the three enumerators, and it
// falls back to "open".
const char* kind_name(DialogKind kind) {
  switch (kind) {
    case DialogKind::OpenFiles:
      return "open";
    case DialogKind::Folder:
      return "folder";
    case DialogKind::Save:
      return "save";
  }
  return "open";
}

// nullopt becomes JSON null, and a present value is mapped by `text`. Either way the record keeps
// every key.
template <class T, class F>
ordered_json or_null(const std::optional<T>& value, F text) {
  return value ? ordered_json(text(*value)) : ordered_json(nullptr);
}

}  // namespace

DialogRequest files_request(const std::vector<DialogFilter>& filters) {
  return {.kind = DialogKind::OpenFiles, .filters = filters, .multiple = true};
}

DialogRequest folder_request() {
  return {.kind = DialogKind::Folder};
}

DialogRequest save_request(SaveDialogRequest request) {
  return {.kind = DialogKind::Save,
          .suggested_name = std::move(request.default_name),
          .filters = std::move(request.filters),
          .confirm_overwrite = true};
}

// The directory flag switches the kind to Folder, while `multiple` and the filters are still
// carried over.
DialogRequest open_request(const OpenDialogOptions& options) {
  return {.kind = options.directory ? DialogKind::Folder : DialogKind::OpenFiles,
          .title = options.title,
          .folder = options.default_path,
          .filters = options.filters,
          .multiple = options.multiple};
}

// Keys are emitted in this order because the object is an ordered_json. The folder goes through
// path_text, and the other optional texts are copied as they are.
ordered_json request_record(const DialogRequest& request) {
  const auto same = [](const std::string& s) { return s; };
  ordered_json filters = ordered_json::array();
  for (const DialogFilter& f : request.filters) {
    filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
  }
  return {{"dialog", kind_name(request.kind)},
          {"title", or_null(request.title, same)},
          {"suggested_name", or_null(request.suggested_name, same)},
          {"folder", or_null(request.folder, [](const auto& p) { return path_text(p); })},
          {"filters", std::move(filters)},
          {"multiple", request.multiple},
          {"confirm_overwrite", request.confirm_overwrite}};
}

}  // namespace quorv::shell
