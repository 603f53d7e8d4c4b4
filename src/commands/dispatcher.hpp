// The backend's side of the command bridge: recognises the names in command_table.cpp and hands
// each call to its row, which reads the arguments, runs the body and answers the call once.
//
// Threads: dispatch() is called on the main thread, one call after another.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "bridge/command_runner.hpp"

namespace quorv {

class AppHandle;
struct CommandState;

// Handles a call whose name is one of the commands and returns true; the call is then
// answered (now, or later by its task). Returns false, leaving the call untouched, for any
// other name: the shell answers "Command {} not found".
bool dispatch(CommandCall& call);

// Files the page has just been handed (chosen in its open dialog, dropped on the window): the
// list's thumbnails of them start being made before the page asks.
void files_offered(AppHandle& app, std::span<const std::string> paths);

// A fresh state for one application: thumbnails made by generate_thumbnail, no cancel set.
CommandState new_command_state();

// The row of exactly this name, or null.
const CommandRow* find_command(std::string_view name);

// Every row, in table order.
std::span<const CommandRow> command_rows();

}  // namespace quorv
