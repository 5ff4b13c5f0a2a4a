// The report on standard output on Windows: the same contract as on POSIX
// in Win32's terms. Standard handles that a parent left closed are put on
// NUL; a write to a pipe whose reader has gone fails (Windows raises no
// signal for it), which the stream's error flag keeps; a console shows the
// report as it is written, in UTF-8, and anything else holds it whole.
#include "diag/report_output.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

// The held report: static, so that holding it costs nothing until it is written.
static char g_reportBuffer[REPORT_BUFFER_SIZE];
// Set when the report was lost from the start: standard output was closed.
static bool g_lostAtStart = false;
// Set once a write has failed or the reader has gone.
static bool g_readerGone = false;
// The console's output code page before the run changed it; 0: not changed.
static UINT g_consoleCodePage = 0;

// Whether the C runtime's descriptor fd has a handle behind it (-2: none was given).
static bool HasHandle(int fd) {
  intptr_t handle = _get_osfhandle(fd);
  return handle != -1 && handle != -2;
}

// Opens NUL on the closed descriptor fd; false when that cannot be done.
static bool OpenOnNul(int fd) {
  int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
  if (opened < 0) return false;
  if (opened == fd) return true;
  bool moved = _dup2(opened, fd) == 0;
  _close(opened);
  return moved;
}

// The console that standard output is, or null when it is none.
static HANDLE OutputConsole(void) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) ? out : nullptr;
}

void PrepareReportOutput(void) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (HasHandle(fd)) continue;
    // Where a descriptor cannot be made safe, a later file could be written as the report.
    if (!OpenOnNul(fd) || fd == 1) g_lostAtStart = true;
  }
  if (OutputConsole()) {
    // The console's user watches the lines as they come: the runtime's own
    // writing stays (it has no line buffering; a buffer would hold the lines
    // back). Texts are UTF-8 (the program's active code page): the console
    // shows them so. A console that refuses keeps its code page and shows
    // other characters for bytes above 0x7F; nothing is lost from the report.
    UINT was = GetConsoleOutputCP();
    if (was != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) g_consoleCodePage = was;
    return;
  }
  // setvbuf fails only for a bad mode; a stream that kept its own buffer would
  // still write the whole report, only in more pieces.
  std::setvbuf(stdout, g_reportBuffer, _IOFBF, sizeof g_reportBuffer);
}

bool ReportReaderGone(void) {
  if (std::ferror(stdout)) g_readerGone = true;
  HANDLE out = (HANDLE)_get_osfhandle(1);
  // A pipe whose reader has gone says so without waiting; a file or console cannot lose its reader.
  if (!g_readerGone && out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_PIPE &&
      !PeekNamedPipe(out, nullptr, 0, nullptr, nullptr, nullptr) && GetLastError() == ERROR_BROKEN_PIPE)
    g_readerGone = true;
  return g_readerGone;
}

int FinishReportOutput(int code) {
  bool lost = g_lostAtStart || g_readerGone;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) lost = true;
  // The close can still fail (a file system that writes on close).
  if (std::fclose(stdout) != 0) lost = true;
  // The console gets back the code page it had; its failure touches no report.
  if (g_consoleCodePage != 0) SetConsoleOutputCP(g_consoleCodePage);
  return lost ? EXIT_PLATFORM_FAILED : code;
}
