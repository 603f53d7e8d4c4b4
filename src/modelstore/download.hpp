// The model download: resumes from the partial file, reports progress through events, puts the
// finished file in place of the model, and stops when cancel_download sets the application's
// cancel flag (AppHandle::download_cancel()).
//
// Threads: download_model() is a runtime task; its transfer runs on the blocking pool, and
// its events leave from there. cancel_download() runs on the main thread at any moment.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "modelstore/http_client.hpp"
#include "platform/app_handle.hpp"
#include "runtime/runtime.hpp"
#include "util/contract.hpp"
#include "util/result.hpp"

namespace quorv {

// The download's cancel flag together with the count of cancel requests. The flag is set by
// cancel_download and cleared when the next download starts (after any earlier one has ended,
// so a cancel always reaches the download it was meant for); the transfer tests it before each
// chunk. A cancel that comes while a download waits for an earlier one ends both: the waiting
// download compares the count from before its wait with the count after it, since the flag it
// clears was set first.
class DownloadCancel {
 public:
  // Counts the request, then sets the flag (in this order; see start()).
  void request();
  // How many requests were made so far.
  std::uint64_t requests() const { return requests_.load(); }
  // Clears the flag for a download that read requests() as `before` ahead of its wait. False,
  // with the flag set again, when a request came in between.
  bool start(std::uint64_t before);
  bool is_set() const { return flag_.load(); }
  const std::atomic<bool>& flag() const { return flag_; }

 private:
  std::atomic<bool> flag_{false};
  std::atomic<std::uint64_t> requests_{0};
};

inline constexpr std::string_view kProgressEvent = contract::event::download_progress;
inline constexpr std::string_view kCompleteEvent = contract::event::download_complete;
inline constexpr std::string_view kCancelledText = "下载已取消";

// "model-download-stage" {"stage": ...}: what the download is doing besides receiving bytes.
inline constexpr std::string_view kStageEvent = contract::event::download_stage;
// Another download (another window on the same home) holds the partial file; this one waits.
inline constexpr std::string_view kStageWaiting = "waiting";
// The partial file could not be continued and was discarded; the transfer starts at byte 0.
inline constexpr std::string_view kStageRestarted = "restarted";
// The file is whole and being checked as a model; a cancel no longer applies.
inline constexpr std::string_view kStageVerifying = "verifying";

// Downloads `source_url` (the configured URL when absent) to the model path and answers that
// path as text, after the complete event. Downloads run one at a time, also across processes
// (download_lock.hpp); one that waited for a download that put the model file in place
// answers its path at once. A partial file the server will not continue is discarded and the
// transfer starts again from byte 0, once. A file is put in place only when it has the
// expected length, is synced, and is a model the runtime loads with the inference's input and
// output; a finished file that is no such model is deleted ("下载失败: ...").
Task<Result<std::string>> download_model(AppHandle& app, std::optional<std::string> source_url,
                                         TransferLimits limits = {});

// Sets the cancel flag; the partial file is then deleted, by the running download when there is
// one (once it sees the flag), else here. A download checking its whole file is not stopped.
// Fails only when the models folder is unavailable (the flag is set regardless).
Result<void> cancel_download(AppHandle& app);

}  // namespace quorv
