// The page names the commands it calls in one list, COMMANDS in ui/src/bridge/commands.ts. Each
// name there must be a row of the command table, and the rows it leaves out must be exactly the
// ones known to have no wrapper in the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"

namespace quorv {
namespace {

// Rows answered by the backend that the interface does not call.
const std::set<std::string> kNotCalledByPage = {
    "is_model_loaded",
    "get_model_download_url",
    "pick_files",
    "read_image_file",
};

// The command names of the page's list, in its order (repeats kept).
std::vector<std::string> page_command_names() {
  const std::string path = std::string(QUORV_SOURCE_DIR) + "/ui/src/bridge/commands.ts";
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();

  const std::string open = "export const COMMANDS = {";
  const size_t begin = source.find(open);
  EXPECT_NE(begin, std::string::npos) << "no COMMANDS list in " << path;
  if (begin == std::string::npos) return {};
  const size_t end = source.find("} as const;", begin);
  EXPECT_NE(end, std::string::npos) << "the COMMANDS list in " << path << " is not closed";
  if (end == std::string::npos) return {};
  const std::string list = source.substr(begin + open.size(), end - begin - open.size());

  // One `wrapperName: 'command_name',` per entry.
  static const std::regex kEntry(R"((\w+)\s*:\s*'([^']*)')");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(list.begin(), list.end(), kEntry);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[2].str());
  }
  return names;
}

std::set<std::string> table_names() {
  std::set<std::string> names;
  for (const CommandRow& row : command_rows())
    names.emplace(row.name);
  return names;
}

TEST(CommandNamesTest, EveryCommandThePageCallsIsInTheTable) {
  const std::vector<std::string> page = page_command_names();
  ASSERT_FALSE(page.empty());
  const std::set<std::string> table = table_names();
  for (const std::string& name : page) {
    EXPECT_TRUE(table.contains(name)) << "the page calls '" << name << "', which has no row";
    EXPECT_FALSE(kNotCalledByPage.contains(name)) << "'" << name << "' is called by the page";
  }
  const std::set<std::string> distinct(page.begin(), page.end());
  EXPECT_EQ(distinct.size(), page.size()) << "the page's list names a command twice";
}

TEST(CommandNamesTest, TheRowsThePageDoesNotCallAreTheKnownOnes) {
  const std::vector<std::string> page = page_command_names();
  ASSERT_FALSE(page.empty());
  std::set<std::string> not_called = table_names();
  for (const std::string& name : page)
    not_called.erase(name);
  EXPECT_EQ(not_called, kNotCalledByPage);
}

}  // namespace
}  // namespace quorv
