// The command table answers exactly the commands of the contract shared with the page
// (contract/contract.json), each under its own name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "commands/dispatcher.hpp"
#include "util/contract.hpp"

namespace quorv {
namespace {

TEST(CommandNamesTest, TheTableHasARowForEachCommandOfTheContractAndNoOther) {
  std::set<std::string> rows;
  for (const CommandRow& row : command_rows())
    rows.emplace(row.name);
  std::set<std::string> contract_names;
  for (std::string_view name : contract::kCommands) {
    contract_names.emplace(name);
    const CommandRow* row = find_command(name);
    ASSERT_NE(row, nullptr) << "no row for '" << name << "'";
    EXPECT_EQ(row->name, name);
  }
  EXPECT_EQ(rows, contract_names);
  EXPECT_EQ(contract_names.size(), contract::kCommands.size()) << "the contract repeats a name";
}

}  // namespace
}  // namespace quorv
