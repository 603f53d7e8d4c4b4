// What the web engine's own processes (the page's and the network's) are started with. They
// inherit the program's environment, so the settings are made there, before the first one is
// spawned, and affect only processes started after that.
//
// The page process otherwise climbs by some 30 MB over its first hundred runs, and settles
// there: about two thirds is code the script engine's top tier compiles as the page's
// functions grow hot, the rest large blocks (a view's canvas, a reply) that the C library's
// heap kept after their first release. The page runs fine on the engine's lower tiers, and
// blocks of a quarter megabyte or more are mapped on their own and given back when freed.
//
// Threads: any (pure).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::shell {

struct EnvironmentSetting {
  std::string name;
  std::string value;

  bool operator==(const EnvironmentSetting&) const = default;
};

// The settings to make, given the current value of a variable (nullopt when unset). A value
// the user set is kept: a tunable of theirs for the same thing wins, and ours is appended to
// their list of others.
std::vector<EnvironmentSetting> web_engine_environment(
    const std::function<std::optional<std::string>(std::string_view name)>& current);

}  // namespace quorv::shell
