// The temporaries that ended processes left behind (a crash, a kill) go at start, from every
// folder the program knows it wrote them into: the default output folder and each folder of
// the record that temp_files keeps in the application's data folder (a chosen output folder,
// the cache's results, the folder of a save). The record then keeps only the folders that
// still hold a temporary (one of another running window, or one that could not be removed).
//
// Threads: call once on the main thread at start, before any temporary is made; the sweep
// itself runs on a thread of its own, since a folder may be slow to read (a network disk).
#pragma once

#include <filesystem>
#include <optional>

namespace quorv::app {

// The record's file name in the application's data folder.
inline constexpr const char* kFolderRecordName = "temporary-folders";

// Sets the record (temp_files::set_folder_record) and starts the sweep.
void start_temporaries_sweep(std::optional<std::filesystem::path> default_folder);

// The sweep itself: `default_folder`, then the recorded folders that are still folders (a link
// in a folder's place is not followed), then the record pruned. Answers how many files went.
size_t sweep_temporaries(const std::optional<std::filesystem::path>& default_folder);

}  // namespace quorv::app
