#include "app/exit_cleanup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "util/log.hpp"
#include "util/temp_files.hpp"

namespace quorv::app {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_wake_fd = -1;  // write end of the pipe the handler tells the signal's number through

// Only what is safe in a signal handler: one write.
void on_signal(int signo) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signo);
  [[maybe_unused]] const ssize_t n = ::write(g_wake_fd, &byte, 1);
  errno = saved;
}

// Removes the temporaries off the signal handler (the list has a lock), then lets the signal
// end the process the way it would have without us.
void cleanup_on_signal(int read_fd) {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = ::read(read_fd, &byte, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return;  // the pipe broke: nothing more to wait for
  }
  temp_files::remove_live();
  const int signo = byte;
  std::signal(signo, SIG_DFL);
  ::kill(::getpid(), signo);
}

}  // namespace

void install_exit_cleanup() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    log_target("quorv_desktop")->warn("no clean-up of temporary files on signals: pipe failed");
    return;
  }
  g_wake_fd = fds[1];
  std::thread(cleanup_on_signal, fds[0]).detach();
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signo : kSignals)
    ::sigaction(signo, &action, nullptr);
}

}  // namespace quorv::app
