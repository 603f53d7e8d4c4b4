// The temporary files this program writes beside a target before putting it in place: their
// name pattern, the process's list of live ones (removed on every way out of the program), the
// removal of ones that an ended process left behind, and the record of the folders that may
// hold such leftovers.
//
// A live temporary is held with an exclusive flock(2) by the process writing it, from its
// creation until it has been put in place or removed; the lock ends with the process. That is
// how a sweep tells a temporary of another running window from a stale one. Putting files in
// place and sweeping both hold the folder's own lock (FolderLock), so a sweep never sees a
// placement of another process half-done.
//
// Threads: any. remove_live() may run while other threads write; it is not for signal handlers.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::temp_files {

// "." + the target's file name + ".part-"; six letters or digits complete a name. A name that
// would make this longer than 128 bytes loses its last 13 characters instead, so that a
// temporary's name is never longer than its target's, in bytes or in characters, and fits
// wherever the target's fits.
std::string prefix_for(const std::filesystem::path& target);

// Whether `file_name` has the pattern above (".x.png.part-a1B2c3").
bool is_temporary_name(std::string_view file_name);

// Creates `prefix` followed by six random letters or digits, exclusively, with mode 0666 as
// the umask leaves it, and locks it. Returns the descriptor (or -1 with errno) and the name in
// `path`.
int create_unique(const std::string& prefix, std::string& path);

// An exclusive flock(2) on a folder, which other processes see: held while files are put in
// place there and while the folder is swept. Waits while another holds it. A folder that
// cannot be opened or locked (a file system without flock) goes unlocked.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& dir);
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&&) = delete;
  FolderLock(const FolderLock&) = delete;
  ~FolderLock();

 private:
  friend std::vector<FolderLock> lock_folders(const std::vector<std::filesystem::path>& dirs);
  explicit FolderLock(int fd) : fd_(fd) {}
  void wait_for_lock();
  int fd_ = -1;
};

// Locks each folder of `dirs` once (two names of one folder, through a link, are one folder),
// in the order of their identities on disk, which is the same in every process.
std::vector<FolderLock> lock_folders(const std::vector<std::filesystem::path>& dirs);

// Adds a created temporary to the live list. False once the program is ending: the caller
// removes the file again and fails.
bool add(const std::string& path);
// Takes a temporary off the list (it was put in place, or removed).
void forget(const std::string& path);

// Held while temporaries are renamed into place, so that the end of the program never
// removes one half-way through; none once the program is ending.
std::optional<std::unique_lock<std::mutex>> hold_for_placing();

// Removes every live temporary of this process; from then on add() and hold_for_placing()
// refuse. For the end of the program.
void remove_live();

// Removes from `dir` (not its subfolders) every regular file of this user with a temporary's
// name that no process holds, after finishing the placements that an ended process left
// half-done there (placement_journal.hpp). Answers how many files were removed; errors are
// skipped. Links are never followed, to files or into folders.
size_t remove_stale(const std::filesystem::path& dir);

// As remove_stale, once per folder for the life of the process.
void remove_stale_once(const std::filesystem::path& dir);

// The record of the folders that temporaries were written into: a file, normally in the
// application's data folder, holding their full paths (each ended by a NUL byte), so that a
// start sweeps every folder that a killed process may have left temporaries in. Set once at
// start, before any temporary is made; with none set nothing is recorded.
void set_folder_record(std::filesystem::path file);

// Adds the folder of a temporary just made to the record, unless it is there. (A temporary
// made before its folder is recorded: a record pruned meanwhile cannot lose it.)
void note_folder(const std::filesystem::path& dir);

// The folders in the record.
std::vector<std::filesystem::path> recorded_folders();

// Drops from the record every folder that no longer holds a file of a temporary's name (or
// is no longer a folder). For after a sweep.
void prune_folder_record();

}  // namespace quorv::temp_files
