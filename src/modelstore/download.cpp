#include "modelstore/download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "models/session_loader.hpp"
#include "modelstore/download_gate.hpp"
#include "modelstore/http_text.hpp"
#include "modelstore/model_location.hpp"
#include "modelstore/model_records.hpp"
#include "modelstore/partial_file.hpp"
#include "modelstore/progress.hpp"
#include "modelstore/store_settings.hpp"
#include "util/fs.hpp"
#include "util/log.hpp"

namespace quorv {

DownloadCancel DOWNLOAD_CANCELLED;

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

// The model path that the last successful download filled, and how many downloads have
// succeeded: a download that waited for one that put the same file in place is done.
struct Successes {
  std::mutex mu;
  std::uint64_t count = 0;
  fs::path last;
};
Successes& successes() {
  static Successes s;
  return s;
}

auto logger() {
  return log_target("quorv_desktop::modelstore");
}

bool cancelled() {
  return DOWNLOAD_CANCELLED.is_set();
}

void emit_complete(AppHandle& app, const fs::path& model, std::uint64_t size) {
  app.events().emit(kCompleteEvent, to_json(ModelStatus{true, path_text(model), size}));
}

// A size is announced only by a successful answer; an error page's length is not the model's.
std::uint64_t remote_size(const ResponseHead& head) {
  if (head.status < 200 || head.status > 299) return 0;
  return head.content_length.value_or(0);
}

// Writes the transfer's body into the partial file and sends progress events.
class PartialWriter final : public BodySink {
 public:
  PartialWriter(AppHandle& app, fs::path partial, std::uint64_t resume, std::uint64_t remote)
      : app_(app), partial_(std::move(partial)), resume_(resume), remote_(remote) {}

  Result<void> begin(const ResponseHead& head) override {
    began_ = true;
    if (holds_all(head)) {
      already_whole_ = true;
      return fail("the partial file is complete");  // ends the transfer; the caller goes on
    }
    return note(start(head));
  }

  Result<void> chunk(std::span<const char> bytes) override {
    if (cancelled()) return note(fail(std::string(kCancelledText)));
    if (auto w = file_->write_all(bytes); !w) return note(fail("写入失败: " + w.error()));
    downloaded_ += bytes.size();
    const auto now = ProgressThrottle::Clock::now();
    if (throttle_->due(downloaded_, now)) {
      const auto progress = make_progress(downloaded_, total_, now - throttle_->start());
      app_.events().emit(kProgressEvent, to_json(progress));
    }
    return {};
  }

  bool began() const { return began_; }
  bool refused() const { return refused_; }
  // The server refused the range because the partial file already ends where the file does.
  bool already_whole() const { return already_whole_; }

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

 private:
  Result<void> note(Result<void> r) {
    if (!r) refused_ = true;
    return r;
  }

  // A 416 to the range from the partial file's end, where the file ends there too: its
  // "bytes */N" says so, or nothing tells the file's length at all.
  bool holds_all(const ResponseHead& head) const {
    if (head.status != 416 || resume_ == 0) return false;
    std::optional<std::uint64_t> total;
    if (head.content_range) total = parse_unsatisfied_range(*head.content_range);
    if (!total && remote_ > 0) total = remote_;
    return !total || *total == resume_;
  }

  Result<void> start(const ResponseHead& head) {
    // cancel_download may have deleted the file already; opening would bring it back.
    if (cancelled()) return fail(std::string(kCancelledText));
    if (head.status < 200 || head.status > 299) {
      return fail("服务器返回错误: " + status_text(head.status));
    }
    auto offset = body_offset(head);
    if (!offset) return std::move(offset).take_error();
    // A body from byte 0 replaces the partial file; appending it would corrupt the model.
    auto file = PartialFile::open(partial_, *offset == 0);
    if (!file) return fail("无法创建临时文件: " + file.error());
    if (*offset == 0 && resume_ > 0) {
      logger()->info("the server sent the whole file; the partial file starts afresh");
    }
    file_ = std::move(*file);
    downloaded_ = *offset;
    total_ = progress_total(head);
    expected_ = expected_length(head, *offset);
    throttle_.emplace(*offset, ProgressThrottle::Clock::now());
    return {};
  }

  // Where the body belongs in the file: after the partial bytes only when the server says so.
  Result<std::uint64_t> body_offset(const ResponseHead& head) const {
    if (resume_ == 0 || !head.content_range) return std::uint64_t{0};
    const auto range = parse_content_range(*head.content_range);
    if (!range || range->first == resume_) return resume_;
    if (range->first == 0) return std::uint64_t{0};
    return fail("下载失败: the answer starts at byte " + std::to_string(range->first) +
                ", not at byte " + std::to_string(resume_));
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
  std::optional<PartialFile> file_;
  std::uint64_t downloaded_ = 0;
  std::uint64_t total_ = 0;
  std::optional<std::uint64_t> expected_;
  std::optional<ProgressThrottle> throttle_;
};

// The rename survives a crash only once the folder itself is on disk.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Puts the complete, closed partial file in place of the model once the runtime accepts it
// as a model with the inference's input and output. A file that is not one (an error page
// served as 200, a body cut short without any length to tell) is deleted: resuming it could
// never give the model.
Result<std::string> put_in_place(AppHandle& app, const fs::path& partial, const fs::path& model,
                                 std::optional<std::uint64_t> announced) {
  if (auto usable = check_model_file(partial.string()); !usable) {
    if (cancelled()) return fail(std::string(kCancelledText));
    ::unlink(partial.c_str());
    return fail("下载失败: the downloaded file is not a usable model: " + usable.error());
  }
  // A cancel during the check still wins over putting the file in place.
  if (cancelled()) return fail(std::string(kCancelledText));
  if (std::rename(partial.c_str(), model.c_str()) != 0) {
    return fail("重命名失败: " + os_error_text(errno));
  }
  sync_folder(model.parent_path());
  {
    auto& s = successes();
    std::lock_guard lock(s.mu);
    ++s.count;
    s.last = model;
  }
  emit_complete(app, model, announced ? *announced : file_length(model).value_or(0));
  return path_text(model);
}

// Everything after the gate: the file system and the network, blocking.
Result<std::string> run_download(AppHandle& app, const std::string& url,
                                 const TransferLimits& limits) {
  auto model = model_path(app);
  if (!model) return std::move(model).take_error();
  const fs::path partial = partial_path(*model);

  auto client = HttpClient::create(url, limits, DOWNLOAD_CANCELLED.flag());
  if (!client) return fail("创建 HTTP 客户端失败: " + client.error());

  std::uint64_t resume = file_length(partial).value_or(0);
  auto head = client->head(url);
  if (!head) {
    if (cancelled()) return fail(std::string(kCancelledText));
    return fail("无法获取文件信息: " + head.error());
  }
  const std::uint64_t remote = remote_size(*head);
  if (remote > 0 && resume > remote) {
    logger()->info("partial file of {} bytes exceeds the remote {} bytes; starting afresh", resume,
                   remote);
    resume = 0;
  }
  if (remote > 0 && resume == remote) return put_in_place(app, partial, *model, remote);

  PartialWriter writer(app, partial, resume, remote);
  if (auto got = client->get(url, resume, writer); !got) {
    if (writer.already_whole()) return put_in_place(app, partial, *model, std::nullopt);
    if (writer.refused()) return std::move(got).take_error();
    if (cancelled()) return fail(std::string(kCancelledText));
    return fail((writer.began() ? "下载中断: " : "下载失败: ") + got.error());
  }
  if (auto whole = writer.finish(); !whole) return std::move(whole).take_error();
  // A cancel that came after the last chunk still wins over putting the file in place.
  if (cancelled()) return fail(std::string(kCancelledText));
  return put_in_place(app, partial, *model, std::nullopt);
}

// The model path, when a download that ended while this one waited put that file in place.
std::optional<std::string> filled_meanwhile(AppHandle& app, std::uint64_t successes_before) {
  fs::path last;
  {
    auto& s = successes();
    std::lock_guard lock(s.mu);
    if (s.count == successes_before) return std::nullopt;
    last = s.last;
  }
  auto model = model_path(app);
  if (!model || *model != last || !file_length(*model)) return std::nullopt;
  return path_text(*model);
}

}  // namespace

Task<Result<std::string>> download_model(AppHandle& app, std::optional<std::string> source_url,
                                         TransferLimits limits) {
  const std::uint64_t cancels_before = DOWNLOAD_CANCELLED.requests();
  std::uint64_t successes_before = 0;
  {
    auto& s = successes();
    std::lock_guard lock(s.mu);
    successes_before = s.count;
  }
  DownloadGate::Pass pass = co_await download_gate().enter();
  if (!DOWNLOAD_CANCELLED.start(cancels_before)) co_return fail(std::string(kCancelledText));
  if (auto done = filled_meanwhile(app, successes_before)) co_return std::move(*done);
  std::string url;
  if (source_url) {
    url = std::move(*source_url);
  } else {
    url = model_download_url();
  }
  // A named work item, not a temporary: GCC 12 may destroy a co_await operand's temporaries
  // twice (see runtime.hpp).
  auto work = [&app, &url, limits] { return run_download(app, url, limits); };
  auto outcome = co_await app.runtime().spawn_blocking(work);
  co_return outcome;
}

Result<void> cancel_download(AppHandle& app) {
  DOWNLOAD_CANCELLED.request();
  auto model = model_path(app);
  if (!model) return std::move(model).take_error();
  const fs::path partial = partial_path(*model);
  // A failed delete is left for the next cancel; the flag already stops the download.
  if (file_length(partial)) ::unlink(partial.c_str());
  return {};
}

}  // namespace quorv
