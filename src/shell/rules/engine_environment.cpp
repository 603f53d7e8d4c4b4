/*
 * Works out which environment variables to set for the web engine's processes, from a lookup of
 * their current values. It returns only the changes to make and applies none of them.
 */
#include "shell/rules/engine_environment.hpp"

namespace quorv::shell {
namespace {

constexpr std::string_view kTunables = "GLIBC_TUNABLES";
constexpr std::string_view kMmapThreshold = "glibc.malloc.mmap_threshold";
// A fixed threshold also stops the C library from raising it after each large release.
constexpr std::string_view kMmapThresholdBytes = "262144";
constexpr std::string_view kTopTier = "JSC_useFTLJIT";

}  // namespace

std::vector<EnvironmentSetting> web_engine_environment(
    const std::function<std::optional<std::string>(std::string_view name)>& current) {
  std::vector<EnvironmentSetting> out;
  const std::string ours = std::string(kMmapThreshold) + "=" + std::string(kMmapThresholdBytes);
  const auto tunables = current(kTunables);
  // If the tunables are unset or empty, the value becomes ours alone. A list that does not mention
  // the mmap threshold gets ours appended after a colon, so "a=1" becomes
  // "a=1:glibc.malloc.mmap_threshold=262144". A list that already mentions it is left alone.
  if (!tunables || tunables->empty()) {
    out.push_back({std::string(kTunables), ours});
  } else if (tunables->find(kMmapThreshold) == std::string_view::npos) {
    out.push_back({std::string(kTunables), std::string(*tunables) + ":" + ours});
  }
  // The variable is set to "0" only when it is unset. Any present value, even an empty one, is
  // kept.
  if (!current(kTopTier)) out.push_back({std::string(kTopTier), "0"});
  return out;
}

}  // namespace quorv::shell
