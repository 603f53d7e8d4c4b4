/*
 * Checks the shell's pure rules one function at a time, with fixed inputs and expected outputs and
 * no window. The rules covered are folder lookup from XDG values, scripted dialog answers and
 * their request records, bridge message parsing and the scripts sent back to the page, which URLs
 * count as the embedded page or a local file, the web engine's environment settings, and content
 * types. Most tests are tables of cases run in a loop, and each failure message carries the input
 * that failed. The request-record test writes under a temporary folder that TempDir owns.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "shell/rules/bridge_protocol.hpp"
#include "shell/rules/dialog_request.hpp"
#include "shell/rules/engine_environment.hpp"
#include "shell/rules/file_types.hpp"
#include "shell/rules/known_folders.hpp"
#include "shell/rules/origin.hpp"
#include "shell/rules/scripted_dialogs.hpp"
#include "support/temp_dir.hpp"

namespace quorv::shell {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Each helper takes the environment values as arguments (the XDG value, HOME, then the app id), so
// the rules run without touching the real environment. An empty result means no folder can be
// built.
TEST(KnownFolders, XdgRules) {
  EXPECT_EQ(*app_data_dir_from("/x/data", "/home/u", "com.quorv.studio"),
            fs::path("/x/data/com.quorv.studio"));
  // With no XDG value the data folder falls back to HOME/.local/share/<id>.
  EXPECT_EQ(*app_data_dir_from(nullptr, "/home/u", "com.quorv.studio"),
            fs::path("/home/u/.local/share/com.quorv.studio"));
  // A relative or empty XDG value is invalid and ignored.
  EXPECT_EQ(*app_data_dir_from("rel/data", "/home/u", "id"), fs::path("/home/u/.local/share/id"));
  EXPECT_EQ(*app_data_dir_from("", "/home/u", "id"), fs::path("/home/u/.local/share/id"));
  // With neither value set there is nothing to build on, so the result is empty rather than a
  // relative path.
  EXPECT_FALSE(app_data_dir_from(nullptr, nullptr, "id"));

  EXPECT_EQ(*app_cache_dir_from("/x/cache", "/home/u", "id"), fs::path("/x/cache/id"));
  // The cache folder follows the same rule with HOME/.cache as its fallback, and a relative value
  // such as "rel" is skipped just as for data.
  EXPECT_EQ(*app_cache_dir_from("rel", "/home/u", "id"), fs::path("/home/u/.cache/id"));
  EXPECT_EQ(*app_cache_dir_from(nullptr, "/home/u", "id"), fs::path("/home/u/.cache/id"));
  EXPECT_FALSE(app_cache_dir_from(nullptr, nullptr, "id"));

  // A download folder value is taken as given, non-ASCII name included. Without one it is
  // HOME/Downloads, and an empty HOME gives no folder.
  EXPECT_EQ(*download_dir_from("/home/u/Téléchargements", "/home/u"),
            fs::path("/home/u/Téléchargements"));
  EXPECT_EQ(*download_dir_from(nullptr, "/home/u"), fs::path("/home/u/Downloads"));
  EXPECT_FALSE(download_dir_from(nullptr, ""));
}

// Each dialog kind has its own queue and answers come out in order. A null entry answers as a
// cancel, and a used-up queue keeps cancelling, as the trailing nullopt for files and for save
// shows.
TEST(ScriptedDialogs, AnswersInOrderThenCancel) {
  auto d = ScriptedDialogs::parse(R"({"pick_files": [["/a.png", "/b.jpg"], null, ["/c.webp"]],
                                      "pick_folder": [null, "/out"],
                                      "save_file": ["/s.png"]})");
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->next_files(), (ScriptedDialogs::Paths{"/a.png", "/b.jpg"}));
  EXPECT_EQ(d->next_files(), std::nullopt);
  EXPECT_EQ(d->next_files(), (ScriptedDialogs::Paths{"/c.webp"}));
  EXPECT_EQ(d->next_files(), std::nullopt);
  EXPECT_EQ(d->next_folder(), std::nullopt);
  EXPECT_EQ(d->next_folder(), fs::path("/out"));
  EXPECT_EQ(d->next_save(), fs::path("/s.png"));
  EXPECT_EQ(d->next_save(), std::nullopt);
}

// Refused here are empty text, a non-object top level, a queue that is not an array, a file answer
// that is a string, a list holding a number or null, a numeric folder answer, and a save queue
// given as an object. An empty object is a valid script whose queues are all empty.
TEST(ScriptedDialogs, MalformedScriptsAreRefused) {
  for (const char* bad :
       {"", "[]", R"({"pick_files": "x"})", R"({"pick_files": ["/a"]})", R"({"pick_files": [[1]]})",
        R"({"pick_folder": [3]})", R"({"save_file": {}})", R"({"pick_files": [[null]]})"}) {
    EXPECT_FALSE(ScriptedDialogs::parse(bad)) << bad;
  }
  EXPECT_TRUE(ScriptedDialogs::parse("{}"));
}

// What each dialog is asked for, as the record a test reads shows it.
TEST(DialogRequest, EachDialogIsAskedForWhatItsCallerSet) {
  // The filter name is not ASCII, so the check also shows UTF-8 text reaching the record
  // unchanged.
  const std::vector<DialogFilter> pictures = {{"图片", {"png", "jpg", "jpeg", "webp"}}};
  // Builds a request the way a page's open call would: parse the args, then read the options. If
  // reading fails (already flagged) it falls back to default options so the table still builds.
  const auto page = [](const char* args) {
    auto options = read_open_dialog_options(json::parse(args));
    EXPECT_TRUE(options) << args;
    return open_request(options ? *options : OpenDialogOptions{});
  };
  const struct {
    const char* name;
    DialogRequest request;
    const char* record;
  } cases[] = {
      {"pick_files: several files, the filters and nothing else", files_request(pictures),
       R"({"dialog":"open","title":null,"suggested_name":null,"folder":null,
           "filters":[{"name":"图片","extensions":["png","jpg","jpeg","webp"]}],
           "multiple":true,"confirm_overwrite":false})"},
      {"select_output_dir: one folder, nothing set", folder_request(),
       R"({"dialog":"folder","title":null,"suggested_name":null,"folder":null,"filters":[],
           "multiple":false,"confirm_overwrite":false})"},
      {"save: the name and filters in order; replacing asks first",
       save_request({"photo_matting.png", {{"PNG", {"png"}}, {"JPEG", {"jpg", "jpeg"}}}}),
       R"({"dialog":"save","title":null,"suggested_name":"photo_matting.png","folder":null,
           "filters":[{"name":"PNG","extensions":["png"]},
                      {"name":"JPEG","extensions":["jpg","jpeg"]}],
           "multiple":false,"confirm_overwrite":true})"},
      {"save: an empty name is proposed as empty", save_request({"", {{"PNG", {"png"}}}}),
       R"({"dialog":"save","title":null,"suggested_name":"","folder":null,
           "filters":[{"name":"PNG","extensions":["png"]}],
           "multiple":false,"confirm_overwrite":true})"},
      {"page: files with title, start folder and filters",
       page(R"({"options": {"multiple": true, "title": "选择图片", "defaultPath": "/home/u/图片",
                             "filters": [{"name": "图片", "extensions": ["png", "gif"]}]}})"),
       R"({"dialog":"open","title":"选择图片","suggested_name":null,"folder":"/home/u/图片",
           "filters":[{"name":"图片","extensions":["png","gif"]}],
           "multiple":true,"confirm_overwrite":false})"},
      {"page: a directory", page(R"({"options": {"directory": true, "multiple": true}})"),
       R"({"dialog":"folder","title":null,"suggested_name":null,"folder":null,"filters":[],
           "multiple":true,"confirm_overwrite":false})"},
      {"page: no options", page("{}"),
       R"({"dialog":"open","title":null,"suggested_name":null,"folder":null,"filters":[],
           "multiple":false,"confirm_overwrite":false})"},
  };
  // The comparison is between ordered_json values, so key order matters as well as values. Unset
  // fields appear as null rather than being left out.
  for (const auto& c : cases) {
    EXPECT_EQ(request_record(c.request), nlohmann::ordered_json::parse(c.record)) << c.name;
  }
}

// Answers come from the queue of the request's kind, not from one shared queue. The save, folder
// and open requests interleave, yet each takes its own next entry, and a folder answer comes back
// as a one-path list.
TEST(ScriptedDialogs, RecordsEachRequestThenAnswersFromTheQueueOfItsKind) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "requests.jsonl";
  auto d = ScriptedDialogs::parse(R"({"pick_files": [["/a.png", "/b.jpg"]],
                                      "pick_folder": ["/out"],
                                      "save_file": ["/s.png", null]})");
  ASSERT_TRUE(d) << d.error();
  // Recording is switched on before any answer so that all five requests reach the file.
  ASSERT_TRUE(d->record_requests_to(file));
  OpenDialogOptions page_files;
  page_files.multiple = true;
  page_files.filters = {{"图片", {"png"}}};
  const std::vector<DialogRequest> asked = {
      save_request({"x_matting.png", {{"PNG", {"png"}}}}),
      folder_request(),
      open_request(page_files),
      save_request({"y.webp", {{"WebP", {"webp"}}}}),
      files_request({}),
  };
  using Paths = ScriptedDialogs::Paths;
  // The fourth request is the second save and meets the queued null. The fifth is an open request
  // whose single entry the third request already took. Both cancel.
  const std::optional<Paths> answers[] = {Paths{"/s.png"}, Paths{"/out"}, Paths{"/a.png", "/b.jpg"},
                                          std::nullopt, std::nullopt};
  for (size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(d->answer(asked[i]), answers[i]) << i;
  }
  std::ifstream in(file);
  std::vector<nlohmann::ordered_json> lines;
  // The file holds one JSON document per line, one per request, and each line is parsed on its
  // own.
  for (std::string line; std::getline(in, line);)
    lines.push_back(nlohmann::ordered_json::parse(line));
  // Exactly one line per request, in the order asked: none is skipped or written twice.
  ASSERT_EQ(lines.size(), asked.size());
  for (size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(lines[i], request_record(asked[i])) << i;
  }

  // Without a record the answers are the same; a record that cannot be opened is refused.
  auto quiet = ScriptedDialogs::parse(R"({"save_file": ["/s.png"]})");
  // This script was never given a record file, and answer still works. save_request({}) has no
  // name or filters yet still gets the queued path.
  EXPECT_EQ(quiet->answer(save_request({})), Paths{"/s.png"});
  // A path under a folder that does not exist cannot be opened, so record_requests_to reports
  // failure.
  EXPECT_FALSE(quiet->record_requests_to(dir.path() / "no such folder" / "requests.jsonl"));
}

// A message needs an unsigned integer id and a string cmd. args, when present, becomes the JSON
// payload, while bytes gives a raw byte payload in the same variant.
TEST(BridgeProtocol, Messages) {
  auto m = parse_bridge_message(R"({"id": 7, "cmd": "init_model", "args": {"modelPath": "/m"}})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->id, 7u);
  EXPECT_EQ(m->cmd, "init_model");
  EXPECT_EQ(std::get<json>(m->payload), json({{"modelPath", "/m"}}));

  auto no_args = parse_bridge_message(R"({"id": 1, "cmd": "is_model_loaded"})");
  ASSERT_TRUE(no_args);
  // A missing args is read as an empty object rather than null.
  EXPECT_EQ(std::get<json>(no_args->payload), json::object());

  // Arguments that are not an object reach the dispatcher as they are.
  auto array_args = parse_bridge_message(R"({"id": 1, "cmd": "x", "args": [1]})");
  ASSERT_TRUE(array_args);
  EXPECT_EQ(std::get<json>(array_args->payload), json::array({1}));

  auto bytes = parse_bridge_message(R"({"id": 2, "cmd": "x", "bytes": [0, 255, 7]})");
  ASSERT_TRUE(bytes);
  // Each bytes element must fit in 0..255; the cases below refuse 256 and a base64 string.
  EXPECT_EQ(std::get<RawPayload>(bytes->payload), (RawPayload{0, 255, 7}));

  for (const char* bad :
       {"", "[]", "null", R"({"cmd": "x"})", R"({"id": -1, "cmd": "x"})",
        R"({"id": 1.5, "cmd": "x"})", R"({"id": 1})", R"({"id": 1, "cmd": 3})",
        R"({"id": 1, "cmd": "x", "bytes": [256]})", R"({"id": 1, "cmd": "x", "bytes": "AQI="})",
        // Numbers beyond a double: the JSON library reports them as out of range, not as
        // a parse error (found by the message fuzz target).
        R"({"id": 1, "cmd": "x", "args": [1e400]})", R"({"id":184467E4073709551})"}) {
    // Each malformed message yields an error result rather than an exception. This includes the
    // out-of-range numbers, which the JSON library signals apart from parse errors.
    EXPECT_FALSE(parse_bridge_message(bad)) << bad;
  }
}

// A message the shell cannot read still names its call.
TEST(BridgeProtocol, IdOfAnUnreadableMessage) {
  // Every text here is refused, mostly for a lone surrogate escape or a raw invalid byte.
  // bridge_message_id still recovers a top-level non-negative integer id wherever it sits among
  // the members. It ignores an id nested in args and gives none for a negative or fractional id or
  // a non-object top level.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {R"({"id":5,"cmd":"download_model","args":{"sourceUrl":"\ud800"}})", 5},
      {R"({"id":6,"cmd":"x","args":{"id":3,"s":"\udc00x"}})", 6},
      {R"({"cmd":"x","args":{"id":3,"s":"\ud800"}})", std::nullopt},
      {R"({"args":{"s":"\ud800"},"cmd":"x","id":5})", 5},
      {R"({"args":{"s":"\\\ud800\ud800\udc00"},"id":7})", 7},
      {"{\"args\":{\"s\":\"\xff\"},\"id\":8}", 8},
      {R"({"id":-1,"cmd":"\ud800"})", std::nullopt},
      {R"({"id":1.5,"cmd":"\ud800"})", std::nullopt},
      {R"([5,"\ud800"])", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, id] : cases) {
    EXPECT_FALSE(parse_bridge_message(text)) << text;
    EXPECT_EQ(bridge_message_id(text), id) << text;
  }
  auto lone = parse_bridge_message(cases[0].first);
  ASSERT_FALSE(lone);
  // The error starts with a fixed prefix and carries the reason, which mentions the surrogate.
  EXPECT_TRUE(lone.error().starts_with("it is not valid JSON (")) << lone.error();
  EXPECT_NE(lone.error().find("surrogate"), std::string::npos) << lone.error();
}

// Cuts the last member's string out of a top-level object when it is at least the given length. It
// returns the text with null in the string's place, the key and the string, keeping the original
// whitespace. Anything else gives nothing.
TEST(BridgeProtocol, ALongTrailingStringCrossesOnItsOwn) {
  struct Case {
    const char* json;
    const char* head;  // nullptr: nothing is taken out
    const char* key;
    const char* text;
  };
  const Case cases[] = {
      {R"({"outputPath":"/o/a.png","width":4,"maskDataUrl":"data:image/png;base64,AAAA"})",
       R"({"outputPath":"/o/a.png","width":4,"maskDataUrl":null})", "maskDataUrl",
       "data:image/png;base64,AAAA"},
      {"{ \"m\" :\n \"xyzxyz\" }\n", "{ \"m\" :\n null }\n", "m", "xyzxyz"},
      {R"({"a":1,"b":"abcdef"})", R"({"a":1,"b":null})", "b", "abcdef"},
      // Too short, escaped, not the last member, nested, not an object, no key.
      {R"({"a":"abc"})", nullptr, "", ""},
      {R"({"a":"abc\"def"})", nullptr, "", ""},
      {R"({"a":"abcdef","b":1})", nullptr, "", ""},
      {R"({"a":{"b":"abcdef"}})", nullptr, "", ""},
      {R"(["abcdef"])", nullptr, "", ""},
      {R"("abcdef")", nullptr, "", ""},
      {R"({"k\"":"abcdef"})", nullptr, "", ""},
      {R"(["x","abcdef"}])", nullptr, "", ""},
      {"", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The minimum length is 6, so "abcdef" and "xyzxyz" qualify while "abc" does not.
    auto got = detach_trailing_text(c.json, 6);
    if (c.head == nullptr) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->head, c.head);
    EXPECT_EQ(got->key, c.key);
    EXPECT_EQ(got->text, c.text);
    // Put back as the page does, the reply is the same.
    auto value = json::parse(got->head);
    value[got->key] = std::string(got->text);
    EXPECT_EQ(value, json::parse(c.json));
  }
}

// A reply becomes a call to the page's settle function with the id, a success flag and the value
// as JSON. A failure message is sent as a JSON string.
TEST(BridgeProtocol, SettleAndEventScripts) {
  EXPECT_EQ(settle_script(3, Reply::success(json(false))),
            "window.__QUORV_SHELL__.settle(3,true,false);");
  EXPECT_EQ(settle_script(4, Reply::failure("Command x not found")),
            "window.__QUORV_SHELL__.settle(4,false,\"Command x not found\");");
  // Payload text cannot break out of the call.
  nlohmann::ordered_json payload = {{"b", "\");alert(1);//"}, {"a", 1}};
  // The payload is written as JSON, so the quote inside it is escaped and the text stays inside a
  // string literal. ordered_json keeps b before a, as inserted.
  EXPECT_EQ(event_script("file-drop", payload),
            "window.__QUORV_SHELL__.deliver(\"file-drop\",{\"b\":\"\\\");alert(1);//\",\"a\":1});");
}

// Accepted names use letters, digits and the characters -, /, : and _. Refused are an empty name,
// a space, a quote, non-ASCII, a dot and a parenthesis.
TEST(BridgeProtocol, EventNames) {
  for (const char* ok : {"file-drop", "model-download-progress", "a/b:c_d", "X1"}) {
    EXPECT_TRUE(is_valid_event_name(ok)) << ok;
  }
  for (const char* bad : {"", "a b", "a\"b", "é", "a.b", "a)b"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
}

// Options sit under an options key, and missing ones take defaults (one file, not a directory). An
// options value that is not an object, or a filter without a name and extensions, is refused.
TEST(BridgeProtocol, OpenDialogOptionsAndAnswers) {
  auto o = read_open_dialog_options(json::parse(R"({"options": {"multiple": true,
      "filters": [{"name": "图片", "extensions": ["png", "jpg"]}], "defaultPath": "/p"}})"));
  ASSERT_TRUE(o) << o.error();
  EXPECT_TRUE(o->multiple);
  EXPECT_FALSE(o->directory);
  ASSERT_EQ(o->filters.size(), 1u);
  EXPECT_EQ(o->filters[0].name, "图片");
  EXPECT_EQ(o->filters[0].extensions, (std::vector<std::string>{"png", "jpg"}));
  EXPECT_EQ(o->default_path, fs::path("/p"));

  auto defaults = read_open_dialog_options(json::object());
  ASSERT_TRUE(defaults);
  EXPECT_FALSE(defaults->multiple);
  EXPECT_FALSE(read_open_dialog_options(json::parse(R"({"options": 3})")));
  EXPECT_FALSE(read_open_dialog_options(json::parse(R"({"options": {"filters": [{}]}})")));

  const std::vector<fs::path> two = {"/a.png", "/b.png"};
  // With multiple set the answer is an array of paths. Without it only the first path is sent, as
  // a string, and a cancel or an empty choice both become null.
  EXPECT_EQ(*open_dialog_answer(*o, two), json({"/a.png", "/b.png"}));
  EXPECT_EQ(*open_dialog_answer(*defaults, two), json("/a.png"));
  EXPECT_EQ(*open_dialog_answer(*o, std::nullopt), json(nullptr));
  EXPECT_EQ(*open_dialog_answer(*o, std::vector<fs::path>{}), json(nullptr));
  // A chosen name that is not UTF-8 is refused, not sent as a look-alike.
  const std::vector<fs::path> bad = {"/a.png", "/\xff_x.png"};
  auto refused = open_dialog_answer(*o, bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), R"(path is not valid UTF-8: "/\xff_x.png")");
  // When only one path is sent the invalid second path is never read, so the single-file answer
  // still succeeds.
  EXPECT_EQ(*open_dialog_answer(*defaults, bad), json("/a.png")) << "only the first is used";

  using Paths = std::vector<std::string>;
  // open_dialog_paths reads an answer back into a list: an array or a string gives its paths, and
  // null gives none.
  EXPECT_EQ(open_dialog_paths(*open_dialog_answer(*o, two)), (Paths{"/a.png", "/b.png"}));
  EXPECT_EQ(open_dialog_paths(*open_dialog_answer(*defaults, two)), (Paths{"/a.png"}));
  EXPECT_EQ(open_dialog_paths(json(nullptr)), Paths{});
}

// Only the app scheme with host localhost and a path counts as the page. Another host, userinfo, a
// port, another scheme or an origin with no slash fails, and navigation_allowed adds about:blank.
TEST(Origin, OnlyTheEmbeddedPage) {
  for (const char* yes :
       {"quorv://localhost/", "quorv://localhost/index.html", "quorv://localhost/a?b#c"}) {
    EXPECT_TRUE(is_app_url(yes)) << yes;
    EXPECT_TRUE(navigation_allowed(yes)) << yes;
  }
  for (const char* no :
       {"quorv://localhost", "quorv://localhost.evil.example/", "quorv://localhost@evil/",
        "quorv://localhost:8080/", "quorv-file://localhost/%2Ftmp%2Fa.png", "https://localhost/",
        "http://127.0.0.1/", "file:///etc/passwd", "data:text/html,x", ""}) {
    EXPECT_FALSE(is_app_url(no)) << no;
    EXPECT_FALSE(navigation_allowed(no)) << no;
  }
  EXPECT_TRUE(navigation_allowed("about:blank"));
}

// The URL path is a percent-encoded absolute path after the leading slash. Decoded bytes are kept
// even when they are not UTF-8, and an unencoded path is read too. A missing leading slash or an
// encoded NUL gives an empty result.
TEST(Origin, LocalPathsFromFileUrls) {
  const std::pair<const char*, const char*> cases[] = {
      {"/%2Ftmp%2Fa.png", "/tmp/a.png"},
      {"/%2Fhome%2Fu%2FMy%20Pics%2F%E7%8C%AB%20%231%3F.png", "/home/u/My Pics/猫 #1?.png"},
      {"/tmp/a.png", "/tmp/a.png"},
      {"/%2Fbad%FFname.png", "/bad\xFFname.png"},  // file names are bytes, kept exactly
      {"/relative%2Fa.png", "/relative/a.png"},    // read as the plain form
      {"relative%2Fa.png", ""},
      {"/%2Ftmp%2Fa%00.png", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(local_path_from_url_path(in), out) << in;
  }
}

// The host must match exactly, ignoring case. No host, an empty host or localhost is local; a
// trailing dot, a loopback address or any other name is not.
TEST(Origin, OnlyFileUrisOfThisMachineAreLocalPaths) {
  const std::pair<const char*, bool> cases[] = {
      {nullptr, true},      {"", true},           {"localhost", true},
      {"LocalHost", true},  {"otherhost", false}, {"localhost.", false},
      {"127.0.0.1", false}, {"localhos", false},
  };
  for (const auto& [host, local] : cases) {
    EXPECT_EQ(is_local_file_host(host), local) << (host != nullptr ? host : "(none)");
  }
}

// max-pixels must be a whole query item with an unsigned decimal value, and zero is accepted. An
// empty, signed or letter-suffixed value is refused, and text after # is not part of the query.
TEST(Origin, PictureBoundComesFromTheQuery) {
  const std::pair<const char*, std::optional<uint64_t>> cases[] = {
      {"quorv-file://localhost/%2Fa.png?max-pixels=4194304", 4194304},
      {"quorv-file://localhost/%2Fa.png?x=1&max-pixels=7#frag", 7},
      {"quorv-file://localhost/%2Fa.png?max-pixels=0", 0},
      {"quorv-file://localhost/%2Fa.png", std::nullopt},
      {"quorv-file://localhost/%2Fa.png?max-pixels=", std::nullopt},
      {"quorv-file://localhost/%2Fa.png?max-pixels=12x", std::nullopt},
      {"quorv-file://localhost/%2Fa.png?max-pixels=-1", std::nullopt},
      {"quorv-file://localhost/%2Fa.png?other-max-pixels=5", std::nullopt},
      {"quorv-file://localhost/%2Fa.png#max-pixels=5", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [url, bound] : cases) {
    EXPECT_EQ(max_pixels_of_file_url(url), bound) << url;
  }
}

// fit accepts 1 to 8192. It refuses 0, 8193 and a value too large for the integer, and only an
// item named exactly fit counts.
TEST(Origin, FitBoxComesFromTheQuery) {
  const std::pair<const char*, std::optional<uint32_t>> cases[] = {
      {"quorv-file://localhost/%2Fa.png?fit=2048", 2048},
      {"quorv-file://localhost/%2Fa.png?x=1&fit=1#frag", 1},
      {"quorv-file://localhost/%2Fa.png?fit=8192", 8192},
      {"quorv-file://localhost/%2Fa.png?fit=8193", std::nullopt},
      {"quorv-file://localhost/%2Fa.png?fit=0", std::nullopt},
      {"quorv-file://localhost/%2Fa.png?fit=99999999999999999999", std::nullopt},
      {"quorv-file://localhost/%2Fa.png?fit=", std::nullopt},
      {"quorv-file://localhost/%2Fa.png?outfit=5", std::nullopt},
      {"quorv-file://localhost/%2Fa.png?max-pixels=5", std::nullopt},
      {"quorv-file://localhost/%2Fa.png", std::nullopt},
  };
  for (const auto& [url, side] : cases) {
    EXPECT_EQ(fit_side_of_file_url(url), side) << url;
  }
}

// samples counts only as a bare query item with no value. The word in a path, in a fragment or
// with =1 does not.
TEST(Origin, SamplesAreAskedForByTheirOwnQueryItem) {
  const std::pair<const char*, bool> cases[] = {
      {"quorv-file://localhost/%2Fa_preview.png?samples", true},
      {"quorv-file://localhost/%2Fa_preview.png?x=1&samples#frag", true},
      {"quorv-file://localhost/%2Fa_preview.png?samples=1", false},
      {"quorv-file://localhost/%2Fa_preview.png?nosamples", false},
      {"quorv-file://localhost/%2Fsamples", false},
      {"quorv-file://localhost/%2Fa.png#samples", false},
  };
  for (const auto& [url, wanted] : cases) {
    EXPECT_EQ(asks_for_samples(url), wanted) << url;
  }
}

// current looks names up in the table as an environment read would. Our settings are added only
// where the user set nothing: an empty GLIBC_TUNABLES is replaced, another tunable gets ours
// appended after a colon, and a user value for the same threshold or for JSC_useFTLJIT leaves that
// setting out.
TEST(EngineEnvironment, OursIsAddedAndTheUsersKept) {
  using Env = std::map<std::string, std::string, std::less<>>;
  using Settings = std::vector<EnvironmentSetting>;
  const std::string threshold = "glibc.malloc.mmap_threshold=262144";
  const struct {
    Env env;
    Settings wanted;
  } cases[] = {
      {{}, {{"GLIBC_TUNABLES", threshold}, {"JSC_useFTLJIT", "0"}}},
      {{{"GLIBC_TUNABLES", ""}}, {{"GLIBC_TUNABLES", threshold}, {"JSC_useFTLJIT", "0"}}},
      // Another tunable of the user's stays, ours joins it.
      {{{"GLIBC_TUNABLES", "glibc.malloc.arena_max=1"}},
       {{"GLIBC_TUNABLES", "glibc.malloc.arena_max=1:" + threshold}, {"JSC_useFTLJIT", "0"}}},
      // The user's own threshold and tier choice win.
      {{{"GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=1048576"}, {"JSC_useFTLJIT", "1"}}, {}},
  };
  for (const auto& c : cases) {
    const auto current = [&](std::string_view name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(web_engine_environment(current), c.wanted)
        << (c.env.empty() ? "(empty)" : c.env.begin()->second);
  }
}

// The type comes from the extension alone, ignoring case. jfif counts as JPEG, and a dot in a
// folder name does not make an extension.
TEST(FileTypes, ByExtensionIgnoringCase) {
  EXPECT_EQ(content_type_for_file("/a/B.PNG"), "image/png");
  EXPECT_EQ(content_type_for_file("/a/b.jpeg"), "image/jpeg");
  EXPECT_EQ(content_type_for_file("/a/b.JFIF"), "image/jpeg");
  EXPECT_EQ(content_type_for_file("/a/b.webp"), "image/webp");
  EXPECT_EQ(content_type_for_file("/a.dir/noext"), "application/octet-stream");
  // A local page must never be typed as a document.
  EXPECT_EQ(content_type_for_file("/a/page.html"), "application/octet-stream");
}

}  // namespace
}  // namespace quorv::shell
