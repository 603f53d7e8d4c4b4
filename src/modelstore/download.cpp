#include "modelstore/download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "models/session_loader.hpp"
#include "modelstore/download_gate.hpp"
#include "modelstore/download_lock.hpp"
#include "modelstore/http_text.hpp"
#include "modelstore/model_location.hpp"
#include "modelstore/model_records.hpp"
#include "modelstore/partial_file.hpp"
#include "modelstore/progress.hpp"
#include "modelstore/store_settings.hpp"
#include "util/fs.hpp"
#include "util/log.hpp"

namespace quorv {

void DownloadCancel::request() {
  requests_.fetch_add(1);
  flag_.exchange(true);
}

bool DownloadCancel::start(std::uint64_t before) {
  // Cleared before the count is read again: a request not yet counted sets the flag later.
  flag_.exchange(false);
  if (requests_.load() == before) return true;
  flag_.exchange(true);
  return false;
}

namespace {
namespace fs = std::filesystem;

// Which file the model path names: a download that put a model in place (by a rename) gives
// it a new identity. None when nothing is there.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> identity(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

auto logger() {
  return log_target("quorv_desktop::modelstore");
}

bool cancelled(AppHandle& app) {
  return app.download_cancel().is_set();
}

void emit_complete(AppHandle& app, const fs::path& model, std::uint64_t size) {
  app.events().emit(kCompleteEvent, to_json(ModelStatus{true, path_text(model), size}));
}

void emit_stage(AppHandle& app, std::string_view stage) {
  nlohmann::ordered_json j;
  j["stage"] = stage;
  app.events().emit(kStageEvent, j);
}

// A size is announced only by a successful answer; an error page's length is not the model's.
std::uint64_t remote_size(const ResponseHead& head) {
  if (head.status < 200 || head.status > 299) return 0;
  return head.content_length.value_or(0);
}

// Writes the transfer's body into the partial file and sends progress events.
class PartialWriter final : public BodySink {
 public:
  // While nothing arrives, an event at least this often lets the speed fall to 0 on screen.
  static constexpr std::chrono::seconds kQuietEvent{1};

  PartialWriter(AppHandle& app, fs::path partial, std::uint64_t resume, std::uint64_t remote)
      : app_(app), partial_(std::move(partial)), resume_(resume), remote_(remote) {}

  Result<void> begin(const ResponseHead& head) override {
    began_ = true;
    if (holds_all(head)) {
      already_whole_ = true;
      return fail("the partial file is complete");  // ends the transfer; the caller goes on
    }
    if (auto why = cannot_continue(head)) {
      cannot_continue_ = true;
      return note(fail("下载失败: " + *why));
    }
    return note(start(head));
  }

  Result<void> chunk(std::span<const char> bytes) override {
    if (cancelled(app_)) return note(fail(std::string(kCancelledText)));
    if (auto w = file_->write_all(bytes); !w) return note(fail("写入失败: " + w.error()));
    downloaded_ += bytes.size();
    const auto now = ProgressThrottle::Clock::now();
    rate_->add(downloaded_ - offset_, now);
    if (throttle_->due(downloaded_, now)) emit(now);
    return {};
  }

  void tick() override {
    if (!throttle_) return;
    const auto now = ProgressThrottle::Clock::now();
    if (now - last_event_ >= kQuietEvent) emit(now);
  }

  bool began() const { return began_; }
  bool refused() const { return refused_; }
  // The server refused the range because the partial file already ends where the file does.
  bool already_whole() const { return already_whole_; }
  // The answer shows that the partial file is not the start of the file the server has.
  bool cannot_continue() const { return cannot_continue_; }

  // The body has ended: the file must be exactly the expected length to count as the model;
  // then it is made durable and closed.
  Result<void> finish() {
    auto length = file_->length();
    if (!length) return fail("下载中断: " + length.error());
    if (expected_ && *length != *expected_) {
      return fail("下载中断: the file holds " + std::to_string(*length) + " bytes where " +
                  std::to_string(*expected_) + " were expected");
    }
    if (auto closed = file_->sync_and_close(); !closed) return fail("写入失败: " + closed.error());
    return {};
  }

  std::optional<std::uint64_t> expected() const { return expected_; }

 private:
  Result<void> note(Result<void> r) {
    if (!r) refused_ = true;
    return r;
  }

  void emit(ProgressThrottle::Clock::time_point now) {
    last_event_ = now;
    const auto progress = make_progress(downloaded_, total_, rate_->bytes_per_second(now));
    app_.events().emit(kProgressEvent, to_json(progress));
  }

  // A 416 to the range from the partial file's end, where the file ends there too: its
  // "bytes */N" says so, or nothing tells the file's length at all.
  bool holds_all(const ResponseHead& head) const {
    if (head.status != 416 || resume_ == 0) return false;
    auto total = unsatisfied_total(head);
    return !total || *total == resume_;
  }

  std::optional<std::uint64_t> unsatisfied_total(const ResponseHead& head) const {
    std::optional<std::uint64_t> total;
    if (head.content_range) total = parse_unsatisfied_range(*head.content_range);
    if (!total && remote_ > 0) total = remote_;
    return total;
  }

  // Why the answer to a resume shows that the partial file cannot be continued: the range is
  // refused although the file is longer, or the answer starts at another byte, or its lengths
  // disagree with the file's. None when the partial file may be continued (or replaced by a
  // whole-file answer, which start() handles).
  std::optional<std::string> cannot_continue(const ResponseHead& head) const {
    if (resume_ == 0) return std::nullopt;
    if (head.status == 416) {
      const auto total = unsatisfied_total(head);
      if (total && *total != resume_) {
        return "the server refuses to continue at byte " + std::to_string(resume_) + " of " +
               std::to_string(*total);
      }
      return std::nullopt;
    }
    if (head.status < 200 || head.status > 299 || !head.content_range) return std::nullopt;
    const auto range = parse_content_range(*head.content_range);
    if (!range) return "unreadable Content-Range: " + *head.content_range;
    if (range->first != resume_ && range->first != 0) {
      return "the answer starts at byte " + std::to_string(range->first) + ", not at byte " +
             std::to_string(resume_);
    }
    if (range->complete && remote_ > 0 && *range->complete != remote_) {
      return "the answer's file is " + std::to_string(*range->complete) + " bytes, not " +
             std::to_string(remote_);
    }
    // A range that stops short of the end is allowed: the next attempt resumes after it.
    if (range->last < range->first ||
        (head.content_length && *head.content_length != range->last - range->first + 1)) {
      return "the answer's lengths disagree: " + *head.content_range;
    }
    return std::nullopt;
  }

  Result<void> start(const ResponseHead& head) {
    // cancel_download may have deleted the file already; opening would bring it back.
    if (cancelled(app_)) return fail(std::string(kCancelledText));
    if (head.status < 200 || head.status > 299) {
      return fail("服务器返回错误: " + status_text(head.status));
    }
    const std::uint64_t offset = body_offset(head);
    // A body from byte 0 replaces the partial file; appending it would corrupt the model.
    auto file = PartialFile::open(partial_, offset == 0);
    if (!file) return fail("无法创建临时文件: " + file.error());
    if (offset == 0 && resume_ > 0) {
      logger()->info("the server sent the whole file; the partial file starts afresh");
      emit_stage(app_, kStageRestarted);
    }
    file_ = std::move(*file);
    offset_ = offset;
    downloaded_ = offset;
    total_ = progress_total(head);
    expected_ = expected_length(head, offset);
    const auto now = ProgressThrottle::Clock::now();
    throttle_.emplace(offset, now);
    rate_.emplace(now);
    last_event_ = now;
    return {};
  }

  // Where the body belongs in the file: after the partial bytes only when the server says so
  // (cannot_continue() has refused a range from any other byte).
  std::uint64_t body_offset(const ResponseHead& head) const {
    if (resume_ == 0 || !head.content_range) return 0;
    const auto range = parse_content_range(*head.content_range);
    return range && range->first == 0 ? 0 : resume_;
  }

  std::optional<std::uint64_t> range_total(const ResponseHead& head) const {
    if (!head.content_range) return std::nullopt;
    const auto range = parse_content_range(*head.content_range);
    return range ? range->complete : std::nullopt;
  }

  std::uint64_t progress_total(const ResponseHead& head) const {
    if (head.content_range) return remote_ > 0 ? remote_ : range_total(head).value_or(0);
    return head.content_length.value_or(remote_);
  }

  // The size request's length wins: a GET that promises less than it is still short.
  std::optional<std::uint64_t> expected_length(const ResponseHead& head,
                                               std::uint64_t offset) const {
    if (remote_ > 0) return remote_;
    if (auto total = range_total(head)) return total;
    if (head.content_length) return offset + *head.content_length;
    return std::nullopt;
  }

  AppHandle& app_;
  fs::path partial_;
  std::uint64_t resume_;
  std::uint64_t remote_;
  bool began_ = false;
  bool refused_ = false;
  bool already_whole_ = false;
  bool cannot_continue_ = false;
  std::optional<PartialFile> file_;
  std::uint64_t offset_ = 0;
  std::uint64_t downloaded_ = 0;
  std::uint64_t total_ = 0;
  std::optional<std::uint64_t> expected_;
  std::optional<ProgressThrottle> throttle_;
  std::optional<RateWindow> rate_;
  ProgressThrottle::Clock::time_point last_event_{};
};

// The rename survives a crash only once the folder itself is on disk.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Puts the complete, closed partial file in place of the model once it has the expected
// length (when one is known) and the runtime accepts it as a model with the inference's
// input and output. A file that is not one (an error page served as 200, a body cut short
// without any length to tell) is deleted: resuming it could never give the model. The file
// is whole here, so a cancel no longer stops the download or deletes the file: the check
// (seconds for the real model) is announced to the page, which offers no cancel meanwhile.
Result<std::string> put_in_place(AppHandle& app, const fs::path& partial, const fs::path& model,
                                 std::optional<std::uint64_t> expected) {
  const auto length = file_length(partial);
  if (!length) return fail("下载中断: the downloaded file is gone");
  if (expected && *length != *expected) {
    return fail("下载中断: the file holds " + std::to_string(*length) + " bytes where " +
                std::to_string(*expected) + " were expected");
  }
  emit_stage(app, kStageVerifying);
  if (auto usable = check_model_file(partial.string()); !usable) {
    ::unlink(partial.c_str());
    return fail("下载失败: the downloaded file is not a usable model: " + usable.error());
  }
  if (std::rename(partial.c_str(), model.c_str()) != 0) {
    return fail("重命名失败: " + os_error_text(errno));
  }
  sync_folder(model.parent_path());
  emit_complete(app, model, expected ? *expected : *length);
  return path_text(model);
}

struct Attempt {
  Result<std::string> outcome;
  bool restart = false;  // the partial file cannot be continued: discard it and start again
};

// One size request and transfer, with the lock held.
Attempt transfer(AppHandle& app, HttpClient& client, const std::string& url,
                 const fs::path& partial, const fs::path& model, bool restarting) {
  std::uint64_t resume = restarting ? 0 : file_length(partial).value_or(0);
  auto head = client.head(url);
  if (!head) {
    if (cancelled(app)) return {fail(std::string(kCancelledText))};
    return {fail("无法获取文件信息: " + head.error())};
  }
  const std::uint64_t remote = remote_size(*head);
  if (remote > 0 && resume > remote) {
    logger()->info("partial file of {} bytes exceeds the remote {} bytes; starting afresh", resume,
                   remote);
    return {fail("partial file too long"), true};
  }
  if (remote > 0 && resume == remote) return {put_in_place(app, partial, model, remote)};

  PartialWriter writer(app, partial, resume, remote);
  if (auto got = client.get(url, resume, writer); !got) {
    if (writer.already_whole()) return {put_in_place(app, partial, model, std::nullopt)};
    if (writer.cannot_continue()) {
      logger()->info("the partial file cannot be continued ({}); starting afresh", got.error());
      return {std::move(got).take_error(), true};
    }
    if (writer.refused()) return {std::move(got).take_error()};
    if (cancelled(app)) return {fail(std::string(kCancelledText))};
    return {fail((writer.began() ? "下载中断: " : "下载失败: ") + got.error())};
  }
  if (auto whole = writer.finish(); !whole) return {std::move(whole).take_error()};
  // A cancel that came after the last chunk still wins over putting the file in place.
  if (cancelled(app)) return {fail(std::string(kCancelledText))};
  return {put_in_place(app, partial, model, writer.expected())};
}

// Everything after the gate: the file system and the network, blocking.
Result<std::string> run_download(AppHandle& app, const std::string& url,
                                 const TransferLimits& limits,
                                 std::optional<FileIdentity> model_before) {
  auto model = model_path(app);
  if (!model) return std::move(model).take_error();
  const fs::path partial = partial_path(*model);

  auto client = HttpClient::create(url, limits, app.download_cancel().flag());
  if (!client) return fail("创建 HTTP 客户端失败: " + client.error());

  auto lock = DownloadLock::acquire(lock_path(partial), app.download_cancel().flag(),
                                    [&app] { emit_stage(app, kStageWaiting); });
  if (!lock) {
    if (cancelled(app)) return fail(std::string(kCancelledText));
    return fail("无法创建临时文件: " + lock.error());
  }
  // A download that ended while this one waited (here or in another window) put the model
  // in place: that is this download's answer too.
  if (const auto now = identity(*model); now && now != model_before) {
    emit_complete(app, *model, file_length(*model).value_or(0));
    return path_text(*model);
  }

  Attempt attempt = transfer(app, *client, url, partial, *model, false);
  if (attempt.restart && !cancelled(app)) {
    // Once per attempt: the partial file goes first, so that a failure of the fresh start
    // does not leave the same dead end for the next attempt.
    ::unlink(partial.c_str());
    emit_stage(app, kStageRestarted);
    attempt = transfer(app, *client, url, partial, *model, true);
    if (attempt.restart) {
      attempt.outcome = fail("下载失败: the server's file changed during the download");
    }
  } else if (attempt.restart) {
    attempt.outcome = fail(std::string(kCancelledText));
  }
  // The cancel's delete belongs to the holder of the lock.
  if (!attempt.outcome && cancelled(app)) ::unlink(partial.c_str());
  return std::move(attempt.outcome);
}

}  // namespace

Task<Result<std::string>> download_model(AppHandle& app, std::optional<std::string> source_url,
                                         TransferLimits limits) {
  DownloadCancel& cancel = app.download_cancel();
  const std::uint64_t cancels_before = cancel.requests();
  std::optional<FileIdentity> model_before;
  if (auto model = model_path(app)) model_before = identity(*model);
  DownloadGate::Pass pass = co_await download_gate().enter();
  if (!cancel.start(cancels_before)) co_return fail(std::string(kCancelledText));
  std::string url;
  if (source_url) {
    url = std::move(*source_url);
  } else {
    url = model_download_url();
  }
  // A named work item, not a temporary: GCC 12 may destroy a co_await operand's temporaries
  // twice (see runtime.hpp).
  auto work = [&app, &url, limits, model_before] {
    return run_download(app, url, limits, model_before);
  };
  auto outcome = co_await app.runtime().spawn_blocking(work);
  co_return outcome;
}

Result<void> cancel_download(AppHandle& app) {
  app.download_cancel().request();
  auto model = model_path(app);
  if (!model) return std::move(model).take_error();
  const fs::path partial = partial_path(*model);
  // A running download holds the lock and deletes the file itself when it sees the flag;
  // one of another window is not this window's to cancel.
  auto lock = DownloadLock::try_acquire(lock_path(partial));
  if (!lock) return {};
  // A failed delete is left for the next cancel; the flag already stops the download.
  if (file_length(partial)) ::unlink(partial.c_str());
  return {};
}

TaskGate& download_gate() {
  static TaskGate gate;
  return gate;
}

}  // namespace quorv
