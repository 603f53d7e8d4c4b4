/*
 * Tests the reading of .env text and the loading of .env files into the process environment.
 * parse_env_text gives the assignments in file order and an optional error, and stops at the first
 * bad line. load_dotenv tries the build-time folder's file first and falls back to searching
 * upward from the working directory (find_env_upwards). It answers a record string only when no
 * file loaded cleanly, joining both failures with " / ". Already-set variables and the first
 * occurrence of a key are never overwritten.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/env_file.hpp"
#include "support/released_fifo.hpp"
#include "temp_dir.hpp"

namespace quorv::app {
namespace {

using app_test::TempDir;
namespace fs = std::filesystem;

// Unset comes back as nullopt, so a test can tell a variable that is missing from one set to an
// empty value.
std::optional<std::string> env(const char* key) {
  const char* v = std::getenv(key);
  return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
}

// Every test uses variables of its own and unsets them again.
class EnvVars {
 public:
  // Clearing at construction too keeps a value already in the shell's environment from leaking
  // into the checks.
  explicit EnvVars(std::initializer_list<const char*> keys) : keys_(keys) { clear(); }
  ~EnvVars() { clear(); }

 private:
  void clear() {
    for (const char* k : keys_)
      ::unsetenv(k);
  }
  std::vector<const char*> keys_;
};

struct ParseCase {
  const char* name;
  std::string text;
  std::vector<std::pair<std::string, std::string>> expected;
  // Whether parse_env_text must report an error; `expected` then holds only the lines before the
  // bad one.
  bool fails;
};

TEST(EnvParse, Syntax) {
  const ParseCase cases[] = {
      {"plain", "A=1\nB=two words\n", {{"A", "1"}, {"B", "two words"}}, false},
      {"crlf and blanks", "A=1\r\n\r\n  \nB = 2 \r\n", {{"A", "1"}, {"B", "2"}}, false},
      {"comments", "# note\nA=1 # trailing\nB=x#y\n", {{"A", "1"}, {"B", "x#y"}}, false},
      {"export prefix", "export A=1\n", {{"A", "1"}}, false},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "A=1\n",
       {{"A", "1"}},
       false},
      {"single quotes are literal", "A='x\\ny # z'\n", {{"A", "x\\ny # z"}}, false},
      {"double quotes escape", "A=\"a\\tb\\\"c\\\\\" # c\n", {{"A", "a\tb\"c\\"}}, false},
      {"empty value", "A=\nB=''\n", {{"A", ""}, {"B", ""}}, false},
      {"url value",
       "MODEL_URL=https://h/x?a=1&b=2\n",
       {{"MODEL_URL", "https://h/x?a=1&b=2"}},
       false},
      {"no final newline", "A=1", {{"A", "1"}}, false},
      // Parsing stops at the first bad line; earlier lines are kept.
      {"missing equals", "A=1\nNOPE\nB=2\n", {{"A", "1"}}, true},
      {"bad key", "A=1\n1X=2\n", {{"A", "1"}}, true},
      {"unterminated quote", "A=\"open\nB=2\n", {}, true},
      {"text after quote", "A='x' y\n", {}, true},
      {"bom only at the start",
       "A=1\n\xEF\xBB\xBF"
       "B=2\n",
       {{"A", "1"}},
       true},
  };
  // For each case, both the assignments in order and the presence of an error must match.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EnvParse p = parse_env_text(c.text);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& a : p.assignments)
      got.emplace_back(a.key, a.value);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(p.error.has_value(), c.fails);
  }
}

TEST(EnvParse, ErrorNamesTheLine) {
  const EnvParse p = parse_env_text("A=1\nNOPE\n");
  ASSERT_TRUE(p.error);
  // The index counts within the bad line: "NOPE" runs out at 4 without finding '='.
  EXPECT_EQ(*p.error, "Error parsing line: 'NOPE', error at line index: 4");
}

class DotenvTest : public ::testing::Test {
 protected:
  TempDir build_;  // stands in for the source directory compiled into the program
  TempDir work_;   // the working directory, with its own ancestors below
  EnvVars vars_{{"QV_A", "QV_B", "QV_C", "QV_D"}};
};

TEST_F(DotenvTest, NothingAnywhereGivesOneRecordEndingInPathNotFound) {
  const fs::path cwd = work_.path() / "a" / "b";
  fs::create_directories(cwd);
  // The upward search climbs past the temporary folder into its ancestors, so a real .env up there
  // would make the expected record untrue.
  if (find_env_upwards(work_.path())) GTEST_SKIP() << "a .env exists above the temp folder";
  auto record = load_dotenv(build_.path(), cwd);
  ASSERT_TRUE(record);
  EXPECT_EQ(*record, ".env not loaded: No such file or directory (os error 2) / path not found");
}

// A build-time file that loads cleanly gives no record, and the searched file is never read, so
// QV_B stays unset.
TEST_F(DotenvTest, BuildTimeFileWinsAndTheSearchIsSkipped) {
  build_.write(".env", "QV_A=build\n");
  work_.write(".env", "QV_A=cwd\nQV_B=cwd\n");
  EXPECT_FALSE(load_dotenv(build_.path(), work_.path()));
  EXPECT_EQ(env("QV_A"), "build");
  EXPECT_EQ(env("QV_B"), std::nullopt);
}

// A variable set before loading keeps its value, and of the two QV_B lines the first wins.
TEST_F(DotenvTest, ProcessEnvironmentAndFirstOccurrenceWin) {
  ::setenv("QV_A", "process", 1);
  build_.write(".env", "QV_A=file\nQV_B=first\nQV_B=second\n");
  EXPECT_FALSE(load_dotenv(build_.path(), work_.path()));
  EXPECT_EQ(env("QV_A"), "process");
  EXPECT_EQ(env("QV_B"), "first");
}

// The bad line stops the build file after QV_A; because that file failed, the searched file is
// loaded too and adds QV_B, without replacing QV_A.
TEST_F(DotenvTest, BadLineKeepsEarlierLinesThenTheSearchedFileFillsTheRest) {
  build_.write(".env", "QV_A=build\nthis is not an assignment\nQV_C=never\n");
  work_.write(".env", "QV_A=cwd\nQV_B=cwd\n");
  EXPECT_FALSE(load_dotenv(build_.path(), work_.path()));
  EXPECT_EQ(env("QV_A"), "build");
  EXPECT_EQ(env("QV_B"), "cwd");
  EXPECT_EQ(env("QV_C"), std::nullopt);
}

// A folder named .env is passed over, and the search goes on to the parent.
TEST_F(DotenvTest, SearchPassesOverADirectoryNamedEnv) {
  const fs::path cwd = work_.path() / "project";
  fs::create_directories(cwd / ".env");
  work_.write(".env", "QV_D=parent\n");
  auto found = find_env_upwards(cwd);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, work_.path() / ".env");
  EXPECT_FALSE(load_dotenv(build_.path(), cwd));
  EXPECT_EQ(env("QV_D"), "parent");
}

TEST_F(DotenvTest, EntryThatCannotBeExaminedEndsTheSearch) {
  // A symlink loop fails with ELOOP, not "absent", even for root.
  const fs::path cwd = work_.path() / "project";
  fs::create_directories(cwd);
  fs::create_symlink(".env", cwd / ".env");
  work_.write(".env", "QV_D=parent\n");
  // A self-pointing link fails with ELOOP, and that ends the search rather than moving on to the
  // parent's file.
  auto found = find_env_upwards(cwd);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "Too many levels of symbolic links (os error 40)");
  auto record = load_dotenv(build_.path(), cwd);
  ASSERT_TRUE(record);
  EXPECT_EQ(env("QV_D"), std::nullopt);
}

// A link to nothing counts as absent, unlike the loop above, so the parent's file is found.
TEST_F(DotenvTest, DanglingSymlinkCountsAsAbsent) {
  const fs::path cwd = work_.path() / "project";
  fs::create_directories(cwd);
  fs::create_symlink("nowhere", cwd / ".env");
  work_.write(".env", "QV_D=parent\n");
  auto found = find_env_upwards(cwd);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, work_.path() / ".env");
}

// Start-up must not wait for a writer: a FIFO named .env fails to load like a broken file.
TEST_F(DotenvTest, FifoNamedEnvFailsWithoutWaiting) {
  const fs::path cwd = work_.path() / "project";
  fs::create_directories(cwd);
  testing::ReleasedFifo fifo(cwd / ".env");
  ASSERT_TRUE(fifo.created());
  auto record = load_dotenv(build_.path(), cwd);
  ASSERT_TRUE(record);
  EXPECT_EQ(*record,
            ".env not loaded: No such file or directory (os error 2) / Not a regular file");
  // released() staying false shows the loader never opened the FIFO in a way that waited for a
  // writer.
  EXPECT_FALSE(fifo.released()) << "loading waited for a writer";
}

TEST_F(DotenvTest, BothFailingReportsBothErrors) {
  build_.write(".env", "QV_A=1\n=broken\n");
  work_.write(".env", "QV_B=1\nbroken too\n");
  auto record = load_dotenv(build_.path(), work_.path());
  ASSERT_TRUE(record);
  // Indices again count within each line: "=broken" fails at 0 on its empty key, and "broken too"
  // at 7, the 't' after the space. The earlier lines of both files are still applied.
  EXPECT_EQ(*record,
            ".env not loaded: Error parsing line: '=broken', error at line index: 0 / "
            "Error parsing line: 'broken too', error at line index: 7");
  EXPECT_EQ(env("QV_A"), "1");
  EXPECT_EQ(env("QV_B"), "1");
}

}  // namespace
}  // namespace quorv::app
