// The temporary files this program writes beside a target before putting it in place: their
// name pattern, the process's list of live ones (removed on every way out of the program), and
// the removal of ones that an ended process left behind.
//
// A live temporary is held with an exclusive flock(2) by the process writing it, from its
// creation until it has been put in place or removed; the lock ends with the process. That is
// how a sweep tells a temporary of another running window from a stale one.
//
// Threads: any. remove_live() may run while other threads write; it is not for signal handlers.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::temp_files {

// "." + the target's file name + ".part-"; six letters or digits complete a name.
std::string prefix_for(const std::filesystem::path& target);

// Whether `file_name` has the pattern above (".x.png.part-a1B2c3").
bool is_temporary_name(std::string_view file_name);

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
// name that no process holds. Answers how many were removed; errors are skipped.
size_t remove_stale(const std::filesystem::path& dir);

// As remove_stale, once per folder for the life of the process.
void remove_stale_once(const std::filesystem::path& dir);

}  // namespace quorv::temp_files
