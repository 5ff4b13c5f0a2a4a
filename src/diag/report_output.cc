// The report on standard output: descriptors made safe at the start, the
// report held while PM runs, and its loss told by the exit code, since a
// report that cannot be written cannot say so itself. The system's part is
// report_stream.h's.
#include "diag/report_output.h"

#include <cstdio>

#include "diag/report_stream.h"

// The held report: static, so that holding it costs nothing until it is written.
static char g_reportBuffer[REPORT_BUFFER_SIZE];
// Set when the report was lost from the start: standard output was closed.
static bool g_lostAtStart = false;
// Set once a write has failed or the reader has gone.
static bool g_readerGone = false;
// Set when standard output is a terminal (a console on Windows).
static bool g_toTerminal = false;

void PrepareReportOutput(void) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (!StandardDescriptorClosed(fd)) continue;
    // Where a descriptor cannot be made safe, a later file could be written as the report.
    if (!OpenNullDevice(fd) || fd == 1) g_lostAtStart = true;
  }
  g_toTerminal = PrepareReportStream();
  // setvbuf fails only for a bad mode; a stream that kept its own buffer
  // would still write the whole report, only sooner and in more pieces.
  if (!g_toTerminal) std::setvbuf(stdout, g_reportBuffer, _IOFBF, sizeof g_reportBuffer);
}

bool ReportToTerminal(void) { return g_toTerminal; }

bool ReportReaderGone(void) {
  if (std::ferror(stdout)) g_readerGone = true;
  if (!g_readerGone && ReportStreamReaderGone()) g_readerGone = true;
  return g_readerGone;
}

int FinishReportOutput(int code) {
  bool lost = g_lostAtStart || g_readerGone;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) lost = true;
  // The close can still fail (a file system that writes on close).
  if (std::fclose(stdout) != 0) lost = true;
  if (!FinishReportStream()) lost = true;
  return lost ? EXIT_PLATFORM_FAILED : code;
}
