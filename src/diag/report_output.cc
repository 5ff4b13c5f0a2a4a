// The report on standard output: descriptors made safe at the start, the
// report held while PM runs, and its loss told by the exit code, since a
// report that cannot be written cannot say so itself.
#include "diag/report_output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// The held report: static, so that holding it costs nothing until it is written.
static char g_reportBuffer[REPORT_BUFFER_SIZE];
// Set when the report was lost from the start: standard output was closed.
static bool g_lostAtStart = false;
// Set once a write has failed or the reader has gone.
static bool g_readerGone = false;
// Set when standard output is a terminal.
static bool g_toTerminal = false;

// Opens /dev/null on the closed descriptor fd; false when that cannot be done.
static bool OpenOnNull(int fd) {
  int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  if (opened < 0) return false;
  // open takes the lowest free descriptor, which is fd unless a lower one was closed too.
  if (opened == fd) return true;
  bool moved = dup2(opened, fd) == fd;
  close(opened);
  return moved;
}

void PrepareReportOutput(void) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Where a descriptor cannot be made safe, a later file could be written as the report.
    if (!OpenOnNull(fd) || fd == 1) g_lostAtStart = true;
  }
  // A reader that has gone, or a file that may grow no further, fails the write, which is seen and told.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // A terminal keeps the line-by-line output that its user watches. setvbuf
  // fails only for a bad mode; a stream that kept its own buffer would still
  // write the whole report, only sooner.
  g_toTerminal = isatty(1) != 0;
  if (!g_toTerminal) std::setvbuf(stdout, g_reportBuffer, _IOFBF, sizeof g_reportBuffer);
}

bool ReportToTerminal(void) { return g_toTerminal; }

bool ReportReaderGone(void) {
  if (std::ferror(stdout)) g_readerGone = true;
  struct pollfd out = {1, 0, 0};
  // With no events asked, only POLLERR (a pipe without a reader), POLLHUP or POLLNVAL can come back.
  if (!g_readerGone && poll(&out, 1, 0) > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) g_readerGone = true;
  return g_readerGone;
}

int FinishReportOutput(int code) {
  bool lost = g_lostAtStart || g_readerGone;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) lost = true;
  // The close can still fail (a file system that writes on close).
  if (std::fclose(stdout) != 0) lost = true;
  return lost ? EXIT_PLATFORM_FAILED : code;
}
