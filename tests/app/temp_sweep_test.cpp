#include "app/temp_sweep.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "temp_dir.hpp"
#include "util/fs.hpp"
#include "util/temp_files.hpp"

namespace quorv::app {
namespace {

using app_test::TempDir;
namespace fs = std::filesystem;

std::set<fs::path> recorded() {
  const auto folders = temp_files::recorded_folders();
  return {folders.begin(), folders.end()};
}

std::vector<std::string> temporaries_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (temp_files::is_temporary_name(e.path().filename().native()))
      names.push_back(e.path().filename());
  }
  return names;
}

// A process killed while writing into a chosen output folder, beside a saved file and into a
// folder deleted since leaves its temporaries; the next start removes them from every folder
// it recorded, follows no link put in a folder's place, and then keeps in the record only
// the folder where this process is still writing.
TEST(TempSweep, EveryFolderWrittenToIsSweptAtStart) {
  TempDir home;
  const fs::path root = fs::canonical(home.path());
  temp_files::set_folder_record(root / "data" / kFolderRecordName);
  const fs::path chosen = root / "chosen";
  const fs::path saves = root / "saves";
  const fs::path deleted = root / "deleted";
  const fs::path linked = root / "linked";
  const fs::path busy = root / "busy";
  for (const fs::path& dir : {chosen, saves, deleted, linked, busy})
    fs::create_directories(dir);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Still open at the _exit, which runs no clean-up: left behind as by a kill.
    std::vector<AtomicFile> files;
    for (const fs::path& dir : {chosen, saves, deleted, linked}) {
      auto f = AtomicFile::create(dir / "cat_matting.png");
      const uint8_t data[] = {1, 2, 3};
      if (!f.ok() || !f->write(data).ok()) ::_exit(1);
      files.push_back(std::move(*f));
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  fs::remove_all(deleted);
  // A link now stands where a recorded folder was; what it points at is not swept.
  const fs::path elsewhere = root / "elsewhere";
  fs::rename(linked, elsewhere);
  fs::create_directory_symlink(elsewhere, linked);
  std::ofstream(chosen / "notes.part-abcdef") << "user";
  auto live = AtomicFile::create(busy / "dog_matting.png");
  ASSERT_TRUE(live.ok());
  EXPECT_EQ(recorded(), (std::set<fs::path>{chosen, saves, deleted, linked, busy}));

  EXPECT_EQ(sweep_temporaries(std::nullopt), 2u);
  EXPECT_TRUE(temporaries_in(chosen).empty());
  EXPECT_TRUE(temporaries_in(saves).empty());
  EXPECT_EQ(temporaries_in(elsewhere).size(), 1u);
  EXPECT_TRUE(fs::exists(chosen / "notes.part-abcdef"));
  EXPECT_EQ(temporaries_in(busy).size(), 1u) << "a temporary being written stays";
  EXPECT_EQ(recorded(), std::set<fs::path>{busy});

  const uint8_t data[] = {'o', 'k'};
  ASSERT_TRUE(live->write(data).ok() && live->commit().ok());
  sweep_temporaries(std::nullopt);
  EXPECT_TRUE(recorded().empty());
  temp_files::set_folder_record({});
}

}  // namespace
}  // namespace quorv::app
