/*
 * These tests check the model download against a local ModelServer whose faults each test sets.
 * They cover the HEAD size request followed by a GET, resuming into models/model.tmp with a Range,
 * starting over when the server will not continue, and the model check before the rename to
 * models/model.onnx. They also cover progress, stage and complete events, cancelling, time limits,
 * and the gate that lets one download run at a time. Each test judges the run by the server's
 * recorded requests, the fake app's recorded events and the files left on disk.
 */
#include "modelstore/download.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <thread>
#include <vector>

#include "modelstore/download_gate.hpp"
#include "modelstore/download_support.hpp"
#include "modelstore/model_location.hpp"
#include "modelstore/model_server.hpp"
#include "modelstore/scoped_env.hpp"
#include "modelstore/store_settings.hpp"
#include "util/fs.hpp"

namespace quorv {
namespace {

using namespace quorv::testing;
using namespace std::chrono_literals;

// The function-local static builds the bytes on first use, so kModelSize below and every fixture
// share one body whatever the order of static initialisation.
const std::string& model_file() {
  static const std::string bytes = model_bytes(3 * 1024 * 1024 + 123);
  return bytes;
}
// 3 * 1024 * 1024 + 123 = 3145851 bytes, the length the tests expect in totals and complete
// events.
const size_t kModelSize = model_file().size();

class Download : public ::testing::Test {
 protected:
  // With both variables unset, downloads use the URL each test passes and the default file names
  // that models(), model() and partial() assume.
  Download() {
    env_.set("MODEL_FILENAME", std::nullopt);
    env_.set("MODEL_URL", std::nullopt);
  }

  fs::path models() const { return *app_->data_dir_ / "models"; }
  fs::path model() const { return models() / "model.onnx"; }
  fs::path partial() const { return models() / "model.tmp"; }
  const std::string& body() const { return server_.body(); }
  // The first n bytes of the served file: what the partial file must hold after n bytes were
  // received.
  std::string prefix(size_t n) const { return body().substr(0, n); }

  Result<std::string> download(TransferLimits limits = {}) {
    return run_download(*app_, server_.url(), limits);
  }

  ScopedEnv env_;
  std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>();
  // The server starts without faults; each test sets the faults it needs with set_faults before
  // downloading.
  ModelServer server_{model_file()};
};

// The progress and complete events, without the stage events between them.
std::vector<RecordedEvent> transfer_events(FakeApp& app) {
  // Stage events are dropped so that counts and indices below refer only to progress and complete
  // events.
  std::vector<RecordedEvent> out;
  for (auto& e : app.events_seen()) {
    if (e.name != kStageEvent) out.push_back(e);
  }
  return out;
}

void expect_progress_shape(const nlohmann::ordered_json& p) {
  // keys() walks the ordered_json in insertion order, so the order of the five fields is checked
  // too.
  EXPECT_EQ(keys(p), (std::vector<std::string>{"bytes_downloaded", "total_bytes", "percentage",
                                               "speed_mbps", "eta_seconds"}));
  EXPECT_TRUE(p["bytes_downloaded"].is_number_unsigned());
  EXPECT_TRUE(p["total_bytes"].is_number_unsigned());
  EXPECT_TRUE(p["percentage"].is_number_float());
  EXPECT_TRUE(p["speed_mbps"].is_number_float());
  EXPECT_TRUE(p["eta_seconds"].is_number_unsigned());
}

TEST_F(Download, WholeFileWithProgressThenOneCompleteEvent) {
  auto path = download();
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, path_text(model()));
  EXPECT_EQ(read_file(model()), body());
  EXPECT_FALSE(fs::exists(partial()));

  const auto seen = server_.requests();
  // Without a partial file: one HEAD for the size, then one GET with no Range header.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "HEAD");
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].range, "") << "nothing to resume";

  const auto events = app_->events_seen();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, kCompleteEvent);
  // The payload is compared as dumped text, so the key order exists, path, size_bytes and the
  // integer form of the size are part of the contract.
  EXPECT_EQ(events.back().payload.dump(), R"({"exists":true,"path":")" + path_text(model()) +
                                              R"(","size_bytes":)" + std::to_string(kModelSize) +
                                              "}");
  const auto progress = payloads(*app_, kProgressEvent);
  constexpr std::uint64_t kStep = 512 * 1024;
  // 3145851 / 524288 = 6 with integer division, so at least 5 progress events are required.
  EXPECT_GE(progress.size(), kModelSize / kStep - 1) << "about one event per 512 KiB";
  std::uint64_t last = 0;
  for (const auto& p : progress) {
    expect_progress_shape(p);
    const auto done = p["bytes_downloaded"].get<std::uint64_t>();
    EXPECT_GT(done, last);
    // Within the first 0.2 s (elapsed follows from the count and the speed) events are
    // 512 KiB apart at least.
    const double elapsed = double(done) / (p["speed_mbps"].get<double>() * 1024 * 1024);
    if (elapsed < 0.19) {
      EXPECT_GE(done - last, kStep);
    }
    last = done;
    EXPECT_EQ(p["total_bytes"].get<std::uint64_t>(), kModelSize);
    // For example, 1048576 bytes of 3145851 gives a percentage of about 33.33.
    EXPECT_DOUBLE_EQ(p["percentage"].get<double>(), double(done) / kModelSize * 100);
  }
  EXPECT_EQ(payloads(*app_, kCompleteEvent).size(), 1u);
}

TEST_F(Download, ResumesAfterTheConnectionDrops) {
  // The connection drops after 1048581 bytes, an odd offset, so the Range of the next attempt
  // shows exact byte accounting.
  constexpr size_t dropped_at = 1024 * 1024 + 5;
  server_.set_faults([&](Faults& f) { f.drop_after = dropped_at; });
  auto first = download();
  ASSERT_FALSE(first.ok());
  // A dropped connection fails the attempt with this prefix, with no model placed and no complete
  // event.
  EXPECT_TRUE(first.error().starts_with("下载中断: ")) << first.error();
  EXPECT_FALSE(fs::exists(model()));
  const std::string kept = read_file(partial());
  ASSERT_EQ(kept.size(), dropped_at) << "every byte received stays";
  EXPECT_EQ(kept, prefix(kept.size()));
  EXPECT_TRUE(payloads(*app_, kCompleteEvent).empty());

  // This index marks where the second attempt's events begin, so the loop below skips the first
  // attempt's.
  const size_t events_before = transfer_events(*app_).size();
  auto second = download();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(read_file(model()), body()) << "the resumed file equals the source";
  EXPECT_FALSE(fs::exists(partial()));
  const auto gets = server_.gets();
  ASSERT_EQ(gets.size(), 2u);
  // The second GET continues at byte 1048581, right after the kept bytes.
  EXPECT_EQ(gets[1].range, "bytes=" + std::to_string(dropped_at) + "-");

  const auto events = transfer_events(*app_);
  ASSERT_GT(events.size(), events_before + 1);
  // i + 1 < size skips the last event, which is the complete event and has no bytes_downloaded.
  for (size_t i = events_before; i + 1 < events.size(); ++i) {
    const auto& p = events[i].payload;
    EXPECT_GT(p["bytes_downloaded"].get<std::uint64_t>(), dropped_at) << "counts the resumed bytes";
    EXPECT_EQ(p["total_bytes"].get<std::uint64_t>(), kModelSize);
  }
}

// The partial file already has the HEAD's length, so no GET is made and only the complete event is
// sent.
TEST_F(Download, CompletePartialFileIsPutInPlaceWithoutTransfer) {
  write_file(partial(), body());
  auto path = download();
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_TRUE(server_.gets().empty());
  EXPECT_EQ(read_file(model()), body());
  const auto events = transfer_events(*app_);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, kCompleteEvent);
  EXPECT_EQ(events[0].payload["size_bytes"].get<std::uint64_t>(), kModelSize);
}

// The server answers the Range with the whole body; writing it after the 1000 kept bytes would
// give a file 1000 bytes too long.
TEST_F(Download, WholeFileAnswerToARangeReplacesThePartialFile) {
  write_file(partial(), prefix(1000));
  server_.set_faults([](Faults& f) { f.ignore_range = true; });
  auto path = download();
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(server_.gets().at(0).range, "bytes=1000-");
  EXPECT_EQ(read_file(model()), body()) << "the body from byte 0 is not appended";
  for (const auto& p : payloads(*app_, kProgressEvent)) {
    EXPECT_LE(p["bytes_downloaded"].get<std::uint64_t>(), kModelSize);
  }
}

// The stage names in the order they were emitted.
std::vector<std::string> stages(FakeApp& app) {
  std::vector<std::string> out;
  for (const auto& p : payloads(app, kStageEvent))
    out.push_back(p["stage"].get<std::string>());
  return out;
}

// An answer that shows the partial file is not the start of the server's file: the partial
// file goes, and the same attempt fetches the file from byte 0, saying so.
TEST_F(Download, PartialsTheServerWillNotContinueStartAfresh) {
  struct Case {
    const char* what;
    std::function<void(Faults&)> faults;
  };
  // Each case shows the 1000 kept bytes cannot be continued: a 416 with some total, a 416 with
  // none, a 206 from byte 500, or a 206 claiming 3145861 bytes.
  const Case cases[] = {
      {"416 naming a length past the partial file", [](Faults& f) { f.refuse_range = true; }},
      {"416 without a length, the size request's length past it",
       [](Faults& f) {
         f.refuse_range = true;
         f.refuse_range_without_total = true;
       }},
      {"206 from another byte", [](Faults& f) { f.range_starts_at = 500; }},
      {"206 of a file of another length",
       [](Faults& f) { f.range_claims_total = kModelSize + 10; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty folder and a fresh FakeApp per case keep earlier files, events and stages out of
    // this case; the server is shared, so gets are counted from gets_before.
    fs::remove_all(models());
    app_ = std::make_shared<FakeApp>();
    write_file(partial(), std::string(1000, 'o'));  // not a prefix of the served file
    server_.set_faults(c.faults);
    const size_t gets_before = server_.gets().size();
    auto path = download();
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(read_file(model()), body());
    EXPECT_FALSE(fs::exists(partial()));
    const auto gets = server_.gets();
    // Two GETs per case: the refused resume, then the restart from byte 0 within the same attempt.
    ASSERT_EQ(gets.size(), gets_before + 2);
    EXPECT_EQ(gets[gets_before].range, "bytes=1000-");
    EXPECT_EQ(gets[gets_before + 1].range, "") << "the second request starts at byte 0";
    EXPECT_EQ(stages(*app_), (std::vector<std::string>{"restarted", "verifying"}));
    for (const auto& p : payloads(*app_, kProgressEvent)) {
      EXPECT_LE(p["bytes_downloaded"].get<std::uint64_t>(), kModelSize);
    }
  }
}

// A partial file 100 bytes longer than the announced size cannot be a prefix, so the first GET
// carries no Range.
TEST_F(Download, PartialFileLongerThanTheModelStartsAfresh) {
  write_file(partial(), body() + std::string(100, 'x'));
  auto path = download();
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(server_.gets().at(0).range, "");
  EXPECT_EQ(read_file(model()), body());
}

TEST_F(Download, ErrorAnswerToTheSizeRequestAnnouncesNoSize) {
  // The error page happens to be as long as the partial file; it must not pass as the model.
  write_file(partial(), prefix(1000));
  server_.set_faults([](Faults& f) {
    f.head_status = 500;
    f.head_length = 1000;
  });
  auto path = download();
  ASSERT_TRUE(path.ok()) << path.error();
  // The only GET still asks for bytes=1000-, so the 500 answer's length of 1000 was not taken as
  // the file size.
  ASSERT_EQ(server_.gets().size(), 1u);
  EXPECT_EQ(server_.gets()[0].range, "bytes=1000-");
  EXPECT_EQ(read_file(model()), body());
}

TEST_F(Download, BodyEndingShortIsKeptForResumeNotPutInPlace) {
  // The body is chunked and cut at 3145851 / 2 = 1572925 bytes, so only the HEAD's length shows it
  // ended short.
  server_.set_faults([](Faults& f) {
    f.chunked = true;
    f.body_limit = kModelSize / 2;
  });
  auto path = download();
  ASSERT_FALSE(path.ok());
  EXPECT_TRUE(path.error().starts_with("下载中断: ")) << path.error();
  EXPECT_FALSE(fs::exists(model()));
  EXPECT_EQ(read_file(partial()), prefix(kModelSize / 2));
  EXPECT_TRUE(payloads(*app_, kCompleteEvent).empty());

  // With the faults cleared, the next call resumes from the 1572925 kept bytes and finishes the
  // file.
  server_.set_faults(Faults{});
  auto resumed = download();
  ASSERT_TRUE(resumed.ok()) << resumed.error();
  EXPECT_EQ(read_file(model()), body());
}

// The HEAD gives no length, so the total must come from the range answer: bytes=1048576- continues
// a 1 MiB partial, and every event reports 3145851.
TEST_F(Download, ResumeWithoutAnnouncedSizeTakesTheTotalFromTheRange) {
  write_file(partial(), prefix(1024 * 1024));
  server_.set_faults([](Faults& f) { f.head_without_length = true; });
  auto path = download();
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(server_.gets().at(0).range, "bytes=1048576-");
  EXPECT_EQ(read_file(model()), body());
  const auto progress = payloads(*app_, kProgressEvent);
  ASSERT_FALSE(progress.empty());
  for (const auto& p : progress) {
    EXPECT_EQ(p["total_bytes"].get<std::uint64_t>(), kModelSize);
    EXPECT_DOUBLE_EQ(p["percentage"].get<double>(),
                     double(p["bytes_downloaded"].get<std::uint64_t>()) / kModelSize * 100);
  }
  EXPECT_EQ(payloads(*app_, kCompleteEvent).at(0)["size_bytes"].get<std::uint64_t>(), kModelSize);
}

TEST_F(Download, ShortOrUnknownBodiesNeverBecomeTheModel) {
  struct Case {
    const char* what;
    std::function<void(Faults&)> faults;
    const char* error_prefix;
    std::optional<size_t> kept;  // bytes left in the partial file; none: it is gone
  };
  // In the first case the HEAD announces 3146851 bytes while 3145851 arrive, so the whole body is
  // kept as a partial file; in the second, 300 unannounced bytes fail the model check and are
  // deleted.
  const Case cases[] = {
      // The size request's length is the file's; the GET's smaller promise does not count.
      {"the GET promises less than the HEAD announced",
       [](Faults& f) { f.head_length = kModelSize + 1000; }, "下载中断: ", kModelSize},
      // Nothing tells the length: only the model check can refuse the 300 bytes.
      {"no length anywhere, the body ends after 300 bytes",
       [](Faults& f) {
         f.head_without_length = true;
         f.chunked = true;
         f.body_limit = 300;
       },
       "下载失败: the downloaded file is not a usable model: ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(models());
    server_.set_faults(c.faults);
    auto path = download();
    ASSERT_FALSE(path.ok());
    EXPECT_TRUE(path.error().starts_with(c.error_prefix)) << path.error();
    EXPECT_FALSE(fs::exists(model()));
    EXPECT_TRUE(payloads(*app_, kCompleteEvent).empty());
    // A set kept means the partial file holds exactly that many leading bytes; nullopt means it
    // was removed.
    if (c.kept) {
      EXPECT_EQ(read_file(partial()), prefix(*c.kept));
    } else {
      EXPECT_FALSE(fs::exists(partial()));
    }
  }
}

// An HTML error page, a model with input "image" and a model with output "mask" each fail the
// model check; the error must name the tensor that is expected.
TEST_F(Download, FilesThatAreNoUsableModelAreDeleted) {
  auto wrong_output = [] {
    OnnxModelOptions o;
    o.output_name = "mask";
    return onnx_model(o);
  };
  auto wrong_input = [] {
    OnnxModelOptions o;
    o.input_name = "image";
    return onnx_model(o);
  };
  const std::pair<std::string, std::string> cases[] = {
      {"<html><body><h1>503 Service Unavailable</h1></body></html>\n", ""},
      {wrong_input(), "`input_image`"},
      {wrong_output(), "`output_image`"},
  };
  for (const auto& [served, named] : cases) {
    fs::remove_all(models());
    ModelServer page(served);
    auto path = run_download(*app_, page.url());
    ASSERT_FALSE(path.ok());
    EXPECT_TRUE(path.error().starts_with("下载失败: the downloaded file is not a usable model: "))
        << path.error();
    // For the page the expected text is empty, and find("") returns 0, so only the prefix is
    // checked for that case.
    EXPECT_NE(path.error().find(named), std::string::npos) << path.error();
    EXPECT_FALSE(fs::exists(model()));
    EXPECT_FALSE(fs::exists(partial())) << "a resume could never make it the model";
  }
  EXPECT_TRUE(payloads(*app_, kCompleteEvent).empty());
}

TEST_F(Download, RangeRefusedAtTheEndOfAWholePartialFileCompletes) {
  struct Case {
    const char* what;
    bool total_in_answer;
  };
  for (const Case& c :
       {Case{"416 with bytes */<partial length>", true}, Case{"416 without any total", false}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(models());
    write_file(partial(), body());
    server_.set_faults([&](Faults& f) {
      f.head_without_length = true;
      f.refuse_range = true;
      f.refuse_range_without_total = !c.total_in_answer;
    });
    const size_t complete_before = payloads(*app_, kCompleteEvent).size();
    auto path = download();
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(server_.gets().back().range, "bytes=" + std::to_string(kModelSize) + "-");
    EXPECT_EQ(read_file(model()), body());
    EXPECT_FALSE(fs::exists(partial()));
    const auto complete = payloads(*app_, kCompleteEvent);
    ASSERT_EQ(complete.size(), complete_before + 1);
    EXPECT_EQ(complete.back()["size_bytes"].get<std::uint64_t>(), kModelSize);
  }

  // A total that is not the partial file's length: the partial file cannot be continued.
  fs::remove_all(models());
  // Here the 416 does not match the 1000 kept bytes, so the download restarts and its last GET has
  // no Range.
  write_file(partial(), prefix(1000));
  server_.set_faults([](Faults& f) {
    f.head_without_length = true;
    f.refuse_range = true;
  });
  auto restarted = download();
  ASSERT_TRUE(restarted.ok()) << restarted.error();
  EXPECT_EQ(server_.gets().back().range, "");
  EXPECT_EQ(read_file(model()), body());
  fs::remove_all(models());

  // A whole partial file that is no model is not put in place either.
  write_file(partial(), std::string(kModelSize, 'x'));
  // 3145851 'x' bytes match the length, so the 416 reads as complete, but the model check refuses
  // them and both files are removed.
  server_.set_faults([](Faults& f) {
    f.head_without_length = true;
    f.refuse_range = true;
  });
  auto junk = download();
  ASSERT_FALSE(junk.ok());
  EXPECT_TRUE(junk.error().starts_with("下载失败: ")) << junk.error();
  EXPECT_FALSE(fs::exists(model()));
  EXPECT_FALSE(fs::exists(partial()));
}

// The finished file is synced before it is renamed: a file system that cannot make it
// durable (here a FIFO, where fsync fails) fails the download instead of reporting success.
TEST_F(Download, FileThatCannotBeSyncedIsAWriteFailure) {
  fs::create_directories(models());
  const fs::path fifo = models() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // model.tmp is a symlink to the FIFO, so the download's writes go into the pipe.
  fs::create_symlink(fifo, partial());
  // A reader that drains the pipe; O_RDWR never blocks on a FIFO.
  const int reader = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::atomic<bool> stop{false};
  // The drain thread empties the pipe so writes never fill it; its 50 ms poll timeout lets it see
  // stop soon after the download ends.
  std::thread drain([&] {
    char buf[1 << 16];
    while (!stop.load()) {
      pollfd p{reader, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) (void)!::read(reader, buf, sizeof buf);
    }
  });
  server_.set_faults([](Faults& f) {
    f.head_without_length = true;
    f.chunked = true;
  });
  auto path = download();
  stop = true;
  drain.join();
  ::close(reader);
  ASSERT_FALSE(path.ok());
  // fsync on a FIFO fails with EINVAL (22); the download fails with that text and no model is
  // placed.
  EXPECT_EQ(path.error(), "写入失败: Invalid argument (os error 22)");
  EXPECT_FALSE(fs::exists(model()));
}

TEST_F(Download, SilentServerEndsAtTheLowSpeedLimit) {
  // Little before the pause: the library averages the speed over the last few seconds.
  server_.set_faults([](Faults& f) { f.stall_after = 1000; });
  TransferLimits impatient;
  // Receiving stops after 1000 bytes, and with a 1 s low-speed window the library ends the
  // transfer within the 30 s that await_download allows.
  impatient.low_speed_time = 1s;
  auto running = start_download(*app_, server_.url(), impatient);
  auto path = await_download(running);
  ASSERT_FALSE(path.ok());
  EXPECT_TRUE(path.error().starts_with("下载中断: ")) << path.error();
  // The 1000 bytes received before the pause stay in the partial file for a later resume.
  EXPECT_EQ(read_file(partial()), prefix(1000));
  EXPECT_FALSE(fs::exists(model()));
}

// A port on 127.0.0.1 that takes no more connections: its listen queue is full and nobody
// accepts, so the kernel drops further handshakes and a connect waits for ever.
class FullListenQueue {
 public:
  FullListenQueue() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // A backlog of 0 with no accept: the four non-blocking connects below fill the queue, and
    // later handshakes wait.
    EXPECT_EQ(::listen(listener_, 0), 0);
    EXPECT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    // The address was bound with port 0, so the kernel picked a free port and getsockname reads it
    // back.
    port_ = ntohs(addr.sin_port);
    for (int i = 0; i < 4; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      fillers_.push_back(fd);
    }
  }
  // The fillers stay open for the object's lifetime so the queue stays full; they are closed
  // before the listener.
  ~FullListenQueue() {
    for (int fd : fillers_)
      ::close(fd);
    ::close(listener_);
  }
  FullListenQueue(const FullListenQueue&) = delete;
  FullListenQueue& operator=(const FullListenQueue&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/model.onnx"; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

TEST_F(Download, UnansweredConnectEndsAtTheConnectTimeout) {
  FullListenQueue silent;
  TransferLimits impatient;
  // A 300 ms connect timeout against the full queue; await_download allows 15 s before counting it
  // a failure.
  impatient.connect_timeout = 300ms;
  auto running = start_download(*app_, silent.url(), impatient);
  auto path = await_download(running, 15s);
  ASSERT_FALSE(path.ok());
  // The HEAD is the first request, so the connect timeout surfaces with the size-request prefix.
  EXPECT_TRUE(path.error().starts_with("无法获取文件信息: ")) << path.error();
  // The library names the time-out (rather than, say, a refused connection), in one of two
  // wordings depending on where the connect was when the clock ran out.
  std::string lower = path.error();
  // The text is lower-cased so that "timeout" matches in either casing.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_NE(lower.find("timeout"), std::string::npos) << path.error();
  EXPECT_FALSE(fs::exists(model()));
}

TEST_F(Download, CancelEndsAStalledTransfer) {
  // The server stalls after 64 KiB and sends nothing more until release_stall.
  server_.set_faults([](Faults& f) { f.stall_after = 64 * 1024; });
  auto running = start_download(*app_, server_.url());
  ASSERT_TRUE(server_.wait_until_stalled());
  // Every byte before the pause has arrived: from here on no chunk comes to notice the flag.
  ASSERT_TRUE(eventually([&] { return file_length(partial()) == 64 * 1024u; }));

  // With no chunk arriving, the cancel still ends the stalled transfer, which answers the cancel
  // text and deletes the partial file.
  ASSERT_TRUE(cancel_download(*app_).ok());
  EXPECT_TRUE(app_->download_cancel().is_set());
  auto path = await_download(running, 15s);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "下载已取消");
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_FALSE(fs::exists(model()));
}

TEST_F(Download, CancelWithoutDownloadDiscardsThePartialFile) {
  // start(requests()) claims the cancel flag as a running download would, so cancel_download acts
  // on it and removes the kept 1000 bytes.
  write_file(partial(), prefix(1000));
  ASSERT_TRUE(
      app_->download_cancel().start(app_->download_cancel().requests()));  // as a download would
  ASSERT_TRUE(cancel_download(*app_).ok());
  EXPECT_TRUE(app_->download_cancel().is_set());
  EXPECT_FALSE(fs::exists(partial()));

  // The next download clears the flag and starts from the first byte.
  auto path = download();
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_FALSE(app_->download_cancel().is_set());
  EXPECT_EQ(server_.gets().at(0).range, "");

  // Without a data folder, cancel_download fails with "unknown path", yet the flag was set
  // already.
  app_->data_dir_.reset();
  EXPECT_EQ(cancel_download(*app_).error(), "unknown path");
  EXPECT_TRUE(app_->download_cancel().is_set()) << "the flag is set before the path is resolved";
}

TEST_F(Download, SmallQuickTransferSendsOnlyTheCompleteEvent) {
  // 100 KiB is less than one 512 KiB step, so no progress event comes before the complete event.
  ModelServer small(model_bytes(100 * 1024));
  auto path = run_download(*app_, small.url());
  ASSERT_TRUE(path.ok()) << path.error();
  const auto events = transfer_events(*app_);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, kCompleteEvent);
}

TEST_F(Download, BrowserHeadersOnlyForTheModelScopeHost) {
  // The host name is placed in the URL path, and the test expects browser User-Agent, Referer and
  // Accept headers on both HEAD and GET.
  const std::string hub_url = server_.url("/" + std::string(MODELSCOPE_HOST) + "/model.onnx");
  ASSERT_TRUE(run_download(*app_, hub_url).ok());
  const auto hub = server_.requests();
  ASSERT_EQ(hub.size(), 2u);
  for (const auto& r : hub) {
    EXPECT_EQ(r.user_agent, BROWSER_USER_AGENT) << r.method;
    EXPECT_EQ(r.referer, "https://" + std::string(MODELSCOPE_HOST) + "/") << r.method;
    EXPECT_EQ(r.accept, "*/*") << r.method;
  }

  // The model is removed so that a default download fetches again; its two requests, indices 2 and
  // 3, must carry no browser headers.
  fs::remove(model());
  ASSERT_TRUE(download().ok());
  const auto plain = server_.requests();
  ASSERT_EQ(plain.size(), 4u);
  for (size_t i = 2; i < plain.size(); ++i) {
    EXPECT_EQ(plain[i].user_agent, "") << plain[i].method;
    EXPECT_EQ(plain[i].referer, "") << plain[i].method;
  }
}

TEST_F(Download, RedirectsAreFollowed) {
  auto path = run_download(*app_, server_.url("/redirect/model.onnx"));
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(read_file(model()), body());
}

TEST_F(Download, WaitingDownloadsHoldNoThreadAndRunOneAfterAnother) {
  // The first download stalls at 256 KiB while five more wait at the gate, more than the fake
  // runtime's threads.
  server_.set_faults([](Faults& f) { f.stall_after = 256 * 1024; });
  auto first = start_download(*app_, server_.url());
  ASSERT_TRUE(server_.wait_until_stalled());
  // More waiters than the fake runtime has workers or blocking threads.
  std::vector<std::future<Result<std::string>>> waiting;
  for (int i = 0; i < 5; ++i)
    waiting.push_back(start_download(*app_, server_.url()));

  // The probe needs a spawn_blocking thread; finishing within 10 s shows the waiting downloads
  // hold no thread.
  auto probe = std::async(std::launch::async, [&] {
    return app_->runtime().block_on<int>([&]() -> Task<int> {
      co_return co_await app_->runtime().spawn_blocking([] { return 7; });
    });
  });
  ASSERT_EQ(probe.wait_for(10s), std::future_status::ready) << "a waiting download holds a thread";
  EXPECT_EQ(probe.get(), 7);
  // Only the first download's HEAD and GET have reached the server.
  EXPECT_EQ(server_.requests().size(), 2u) << "no second download touched the network";
  // The partial file holds the first download's bytes and nothing else.
  ASSERT_TRUE(eventually([&] { return file_length(partial()) == 256 * 1024u; }));
  EXPECT_EQ(read_file(partial()), prefix(256 * 1024));

  server_.release_stall();
  auto path = await_download(first);
  ASSERT_TRUE(path.ok()) << path.error();
  // The inode of the placed model is kept, to show that no waiter later renamed another file over
  // it.
  struct stat placed {};
  ASSERT_EQ(::stat(model().c_str(), &placed), 0);
  // Each waited for a download of the same file that succeeded: its path is the answer.
  for (auto& w : waiting) {
    auto later = await_download(w);
    ASSERT_TRUE(later.ok()) << later.error();
    // Each waiter answers the first download's path and fetches nothing itself.
    EXPECT_EQ(*later, *path);
  }
  EXPECT_EQ(server_.requests().size(), 2u) << "nothing was fetched again";
  struct stat after {};
  ASSERT_EQ(::stat(model().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, placed.st_ino) << "the good model was not replaced";
  EXPECT_EQ(read_file(model()), body());

  // A download called after that one has ended fetches again.
  fs::remove(model());
  ASSERT_TRUE(download().ok());
  EXPECT_EQ(server_.requests().size(), 4u);
}

TEST_F(Download, CancelWhileWaitingForAnEarlierDownloadEndsBoth) {
  server_.set_faults([](Faults& f) { f.stall_after = 64 * 1024; });
  auto first = start_download(*app_, server_.url());
  ASSERT_TRUE(server_.wait_until_stalled());
  auto second = start_download(*app_, server_.url());
  // waiting() == 1 means the second download is parked at the gate behind the stalled first.
  ASSERT_TRUE(eventually([] { return download_gate().waiting() == 1; }));

  // The page shows the second download as running: this cancel is meant for it.
  ASSERT_TRUE(cancel_download(*app_).ok());
  auto first_path = await_download(first, 15s);
  auto second_path = await_download(second, 15s);
  ASSERT_FALSE(first_path.ok());
  EXPECT_EQ(first_path.error(), "下载已取消");
  ASSERT_FALSE(second_path.ok());
  EXPECT_EQ(second_path.error(), "下载已取消");
  EXPECT_TRUE(app_->download_cancel().is_set());
  EXPECT_EQ(server_.requests().size(), 2u) << "the second download made no request";
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_FALSE(fs::exists(model()));
  EXPECT_TRUE(payloads(*app_, kCompleteEvent).empty());

  // A cancel before a download is called does not reach it.
  server_.release_stall();
  server_.set_faults(Faults{});
  auto later = download();
  ASSERT_TRUE(later.ok()) << later.error();
  EXPECT_EQ(read_file(model()), body());
}

// The speed is the recent rate of this attempt: bytes kept from an earlier attempt do not
// count, and while nothing arrives events still come and the speed falls to 0.
TEST_F(Download, SpeedAfterAResumeAndDuringAStall) {
  static constexpr size_t kReceived = 64 * 1024;
  // 3145851 - 262144 = 2883707 bytes are kept, so the stall happens at 2883707 + 65536 = 2949243
  // bytes.
  const size_t resumed = kModelSize - 256 * 1024;
  write_file(partial(), prefix(resumed));
  server_.set_faults([](Faults& f) { f.stall_after = kReceived; });
  auto running = start_download(*app_, server_.url());
  ASSERT_TRUE(server_.wait_until_stalled());
  const auto stalled_at = resumed + kReceived;
  auto stall_events = [&] {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& p : payloads(*app_, kProgressEvent)) {
      if (p["bytes_downloaded"].get<std::uint64_t>() == stalled_at) out.push_back(p);
    }
    return out;
  };
  // Polls until the last progress event at the stall offset reports a speed of 0.
  const bool fell_to_zero = eventually([&] {
    const auto events = stall_events();
    return !events.empty() && events.back()["speed_mbps"].get<double>() == 0.0;
  });
  server_.release_stall();
  ASSERT_TRUE(await_download(running).ok());
  EXPECT_TRUE(fell_to_zero) << "no event with speed 0 while nothing arrived";

  // Every event during the stall comes at least a second after the transfer began, with 64 KiB
  // received in all: no more than 64 KiB/s, where counting the resumed bytes gave megabytes.
  const auto events = stall_events();
  ASSERT_GE(events.size(), 2u);
  double last = 1e9;
  for (const auto& p : events) {
    const double speed = p["speed_mbps"].get<double>();
    // 65536 / 1048576 = 0.0625 MiB/s is the most the 64 KiB received in this attempt can give.
    EXPECT_LE(speed, double(kReceived) / (1024 * 1024) + 1e-9);
    EXPECT_LE(speed, last) << "the speed falls while nothing arrives";
    last = speed;
    if (speed > 0) {
      // For example, 196608 bytes left at 0.05 MiB/s is 196608 / 52428.8 = 3.75 s, and eta_seconds
      // must be within 1 s of it.
      const double left = double(kModelSize - stalled_at) / (speed * 1024 * 1024);
      EXPECT_NEAR(double(p["eta_seconds"].get<std::uint64_t>()), left, 1.0);
    } else {
      EXPECT_EQ(p["eta_seconds"].get<std::uint64_t>(), 0u);
    }
  }
}

// Once the whole file is on disk and being checked, a cancel neither stops the download nor
// deletes the file.
TEST_F(Download, CancelDuringTheFinalCheckKeepsTheFile) {
  std::atomic<bool> cancelled_during_check{false};
  // The emit hook cancels when the verifying stage is announced, that is, once the whole file is
  // on disk.
  app_->on_emit_ = [&](std::string_view event, const nlohmann::ordered_json& payload) {
    if (event == kStageEvent && payload["stage"] == "verifying") {
      EXPECT_TRUE(cancel_download(*app_).ok());
      cancelled_during_check = true;
    }
  };
  auto path = download();
  ASSERT_TRUE(cancelled_during_check) << "no check was announced";
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(read_file(model()), body());
  EXPECT_EQ(payloads(*app_, kCompleteEvent).size(), 1u);
}

// A server that gives no length: progress without a total, and the file is still checked.
TEST_F(Download, NoLengthAnywhere) {
  // With no length from either request, events report total, percentage and eta as 0, and
  // verifying is the only stage.
  server_.set_faults([](Faults& f) {
    f.head_without_length = true;
    f.chunked = true;
  });
  auto path = download();
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(read_file(model()), body());
  for (const auto& p : payloads(*app_, kProgressEvent)) {
    EXPECT_EQ(p["total_bytes"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(p["percentage"].get<double>(), 0.0);
    EXPECT_EQ(p["eta_seconds"].get<std::uint64_t>(), 0u);
  }
  EXPECT_EQ(stages(*app_), (std::vector<std::string>{"verifying"}));
  EXPECT_EQ(payloads(*app_, kCompleteEvent).at(0)["size_bytes"].get<std::uint64_t>(), kModelSize);
}

TEST_F(Download, LocalFailuresCarryTheirTexts) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_directories(models());
  // model.tmp is a symlink to /dev/full, so the first write fails with ENOSPC (28), whose text is
  // carried in the error.
  fs::create_symlink("/dev/full", partial());
  auto full = download();
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error(), "写入失败: No space left on device (os error 28)");
  fs::remove(partial());

  // A file name in a missing subfolder means the temporary file cannot be created: ENOENT (2).
  env_.set("MODEL_FILENAME", "missing/model.onnx");
  auto unopened = download();
  ASSERT_FALSE(unopened.ok());
  EXPECT_EQ(unopened.error(), "无法创建临时文件: No such file or directory (os error 2)");
}

TEST_F(Download, FailedRenameKeepsTheWholeFileForTheNextAttempt) {
  // A non-empty folder at model.onnx makes the rename fail with EISDIR (21), and the complete file
  // stays as model.tmp.
  fs::create_directories(model() / "occupied");
  auto path = download();
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "重命名失败: Is a directory (os error 21)");
  EXPECT_EQ(read_file(partial()), body());
  EXPECT_TRUE(payloads(*app_, kCompleteEvent).empty());

  fs::remove_all(model());
  auto again = download();
  ASSERT_TRUE(again.ok()) << again.error();
  // The second call finds model.tmp at full length and places it without a GET, so the server saw
  // only the first call's GET.
  EXPECT_EQ(server_.gets().size(), 1u) << "completed by size";
  EXPECT_EQ(read_file(model()), body());
}

// A sink that throws is called from inside libcurl: its exception must end the transfer as an
// error, not unwind through the library.
TEST_F(Download, AnExceptionInTheSinkEndsTheTransferWithItsText) {
  // This sink throws at begin with a runtime_error, or at chunk with bad_alloc; the test expects
  // each to end the transfer with the text named below.
  class Throwing final : public BodySink {
   public:
    explicit Throwing(bool at_begin) : at_begin_(at_begin) {}
    Result<void> begin(const ResponseHead&) override {
      if (at_begin_) throw std::runtime_error("begin failed");
      return {};
    }
    Result<void> chunk(std::span<const char>) override { throw std::bad_alloc(); }

   private:
    bool at_begin_;
  };
  std::atomic<bool> cancel{false};
  for (const auto& [at_begin, text] :
       {std::pair{true, "begin failed"}, std::pair{false, "out of memory"}}) {
    // This is a direct client with default options and a cancel flag that is never set; get from
    // offset 0 feeds the sink.
    auto client = HttpClient::create(server_.url(), {}, cancel);
    ASSERT_TRUE(client.ok()) << client.error();
    Throwing sink(at_begin);
    auto got = client->get(server_.url(), 0, sink);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), text);
  }
}

TEST_F(Download, RequestsWithoutAnswer) {
  const std::string urls[] = {
      "http://127.0.0.1:" + std::to_string(closed_port()) + "/model.onnx",
      "",
      "file:///etc/hostname",
  };
  for (const auto& url : urls) {
    auto path = run_download(*app_, url);
    ASSERT_FALSE(path.ok()) << url;
    EXPECT_TRUE(path.error().starts_with("无法获取文件信息: ")) << url << ": " << path.error();
    EXPECT_GT(path.error().size(), std::string("无法获取文件信息: ").size()) << url;
  }
  // None of them creates a partial file or a model.
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_FALSE(fs::exists(model()));
}

}  // namespace
}  // namespace quorv
