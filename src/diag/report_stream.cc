// The report's stream on POSIX: /dev/null for a closed descriptor, a cut
// pipe seen by poll, and signals that would end the process made failed writes.
#include "diag/report_stream.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

bool StandardDescriptorClosed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

bool OpenNullDevice(int fd) {
  int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  if (opened < 0) return false;
  // open takes the lowest free descriptor, which is fd unless a lower one was closed too.
  if (opened == fd) return true;
  bool moved = dup2(opened, fd) == fd;
  close(opened);
  return moved;
}

bool PrepareReportStream(void) {
  // A reader that has gone, or a file that may grow no further, fails the write, which is seen and told.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  return isatty(1) != 0;
}

bool ReportStreamReaderGone(void) {
  struct pollfd out = {1, 0, 0};
  // With no events asked, only POLLERR (a pipe without a reader), POLLHUP or POLLNVAL can come back.
  return poll(&out, 1, 0) > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

bool FinishReportStream(void) { return true; }
