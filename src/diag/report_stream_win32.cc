// The report's stream on Windows: the same contract as on POSIX in Win32's
// terms. Standard handles that a parent left closed are put on NUL; a write
// to a pipe whose reader has gone fails (Windows raises no signal for it),
// which the stream's error flag keeps; anything but a console holds the
// report whole.
//
// A console shows each line as it ends, in UTF-8. Windows' C runtime has no
// line buffering, and its formatted output writes an unbuffered stream a
// byte at a time, which costs a console (Wine's above all) a call per byte.
// So the stream goes into a pipe instead, and a thread of the program
// writes whatever has come in up to its last line feed to the console with
// one call: a line as soon as it ends, in one piece.
#include "diag/report_stream.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The console's output code page before the run changed it; 0: not changed.
static UINT g_consoleCodePage = 0;
// The thread that writes the lines of the stream's pipe to the console, and
// whether a write to the console failed.
static HANDLE g_lineWriter = nullptr;
static HANDLE g_console = nullptr;
static std::atomic<bool> g_consoleFailed{false};

bool StandardDescriptorClosed(int fd) {
  // -2: the C runtime was given no handle for it.
  intptr_t handle = _get_osfhandle(fd);
  return handle == -1 || handle == -2;
}

bool OpenNullDevice(int fd) {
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

// Writes len bytes to the console in one call, or as few as it takes.
static bool WriteToConsole(HANDLE console, const char* data, size_t len) {
  while (len > 0) {
    DWORD n = 0;
    if (!WriteFile(console, data, (DWORD)len, &n, nullptr) || n == 0) return false;
    data += n;
    len -= n;
  }
  return true;
}

// What the line writer has read and not yet written: the start of a line.
// A line longer than this goes out in pieces of this size.
static char g_pendingLine[8192];

// The line writer: reads the pipe until the stream closes it, and writes out
// each run of whole lines as it completes; the rest when the stream ends.
static DWORD WINAPI WriteLines(void* pipe) {
  HANDLE console = g_console;
  size_t used = 0;
  DWORD n = 0;
  // ReadFile fails with ERROR_BROKEN_PIPE once the stream has closed its end.
  while (ReadFile((HANDLE)pipe, g_pendingLine + used, (DWORD)(sizeof g_pendingLine - used), &n, nullptr) && n > 0) {
    used += n;
    size_t lines = used;  // the bytes up to and with the last line feed, or all when the buffer is full
    while (lines > 0 && g_pendingLine[lines - 1] != '\n') --lines;
    if (lines == 0 && used == sizeof g_pendingLine) lines = used;
    if (lines == 0) continue;
    if (!g_consoleFailed && !WriteToConsole(console, g_pendingLine, lines)) g_consoleFailed = true;
    std::memmove(g_pendingLine, g_pendingLine + lines, used - lines);
    used -= lines;
  }
  if (used > 0 && !g_consoleFailed && !WriteToConsole(console, g_pendingLine, used)) g_consoleFailed = true;
  CloseHandle((HANDLE)pipe);
  return 0;
}

// Waits until the line writer has written out all that came and ended;
// false when a write to the console failed. The stream must be closed first.
static bool AwaitLineWriter(void) {
  if (!g_lineWriter) return !g_consoleFailed;
  bool ended = WaitForSingleObject(g_lineWriter, INFINITE) == WAIT_OBJECT_0;
  CloseHandle(g_lineWriter);
  g_lineWriter = nullptr;
  return ended && !g_consoleFailed;
}

// At an exit that did not go through FinishReportOutput: the last lines
// still reach the console before the process ends (and with it the writer).
static void DrainAtExit(void) {
  if (!g_lineWriter) return;
  std::fclose(stdout);
  AwaitLineWriter();
}

// Puts a pipe with a line writer between the stream and the console; false
// (the stream left on the console, byte by byte) when one cannot be made.
static bool WriteConsoleByLines(HANDLE stdoutConsole) {
  // A handle of the writer's own: moving the pipe onto descriptor 1 closes the handle it had.
  if (!DuplicateHandle(GetCurrentProcess(), stdoutConsole, GetCurrentProcess(), &g_console, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return false;
  HANDLE reader = nullptr, writer = nullptr;
  if (!CreatePipe(&reader, &writer, nullptr, 0)) {
    CloseHandle(g_console);
    return false;
  }
  // The writer runs from here on; from here on, closing the pipe's writing end ends it.
  g_lineWriter = CreateThread(nullptr, 0, WriteLines, reader, 0, nullptr);
  if (!g_lineWriter) {
    CloseHandle(reader);
    CloseHandle(writer);
    CloseHandle(g_console);
    return false;
  }
  int fd = _open_osfhandle((intptr_t)writer, _O_WRONLY | _O_TEXT);
  if (fd < 0) {
    CloseHandle(writer);
    return false;
  }
  // The stream keeps descriptor 1; only its handle changes.
  bool moved = _dup2(fd, 1) == 0;
  _close(fd);
  if (!moved) return false;
  // No program that this one starts may hold the pipe open past its end.
  SetHandleInformation((HANDLE)_get_osfhandle(1), HANDLE_FLAG_INHERIT, 0);
  std::atexit(DrainAtExit);
  // The runtime made the pipe the process's standard output too; the console
  // stays that, for anyone who asks Windows, while the stream goes through the pipe.
  SetStdHandle(STD_OUTPUT_HANDLE, g_console);
  // Unbuffered, so that each byte reaches the pipe, and each line the console, at once.
  // setvbuf fails only for a bad mode.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  return true;
}

bool PrepareReportStream(void) {
  HANDLE console = OutputConsole();
  if (!console) return false;
  // A console obeys the control sequences of a text as a terminal does.
  // The console's user watches the lines as they come: no buffer holds
  // them back. Texts are UTF-8 (the program's active code page): the
  // console shows them so. A console that refuses keeps its code page and
  // shows other characters for bytes above 0x7F; nothing is lost from the report.
  UINT was = GetConsoleOutputCP();
  if (was != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) g_consoleCodePage = was;
  // Where no pipe can be had, the stream writes the console byte by byte: slower, the same lines.
  WriteConsoleByLines(console);
  return true;
}

bool ReportStreamReaderGone(void) {
  if (g_consoleFailed) return true;
  HANDLE out = (HANDLE)_get_osfhandle(1);
  // A pipe whose reader has gone says so without waiting; a file or console cannot lose its reader.
  return out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_PIPE &&
         !PeekNamedPipe(out, nullptr, 0, nullptr, nullptr, nullptr) && GetLastError() == ERROR_BROKEN_PIPE;
}

bool FinishReportStream(void) {
  // The close ended the pipe: the line writer writes out the rest and ends.
  bool whole = AwaitLineWriter();
  // The console gets back the code page it had; its failure touches no report.
  if (g_consoleCodePage != 0) SetConsoleOutputCP(g_consoleCodePage);
  return whole;
}
