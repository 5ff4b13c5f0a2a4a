// Fuzz target: the simulation's desktop loader, saver and journal, on any bytes
// as a desktop file. Each input is written to a desktop file and PM is started
// on it; a desktop that loads is walked with the queries the program makes.
//
// What must hold:
// - a desktop that cannot be understood records the desktop error at the start,
//   every later call fails, and the file is left exactly as it was;
// - a desktop that loads, and that the run changed, is saved as a file that
//   loads again;
// - the fast reader and the full parser agree: both load the same desktop, or
//   both refuse the file with the same message;
// - the fast reader makes the same of the text given line by line as of the
//   text given whole, as the desktop file's buffered read gives it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "desktop_load.h"
#include "desktop_save.h"
#include "desktop_text_pieces.h"
#include "pm/pm.h"

namespace {

std::string g_desktopPath;

// The desktop error of the simulation: a desktop file that cannot be used.
const ERRORID kDesktopError = 0x1F01;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Takes and releases the last error record; its id, 0 for none.
ERRORID TakeError(HAB hab) {
  PERRINFO info = WinGetErrorInfo(hab);
  if (!info) return 0;
  ERRORID id = info->idError;
  WinFreeErrorInfo(info);
  return id;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_desktop: %s\n", what);
  std::abort();
}

// Walks the windows below parent with the program's queries, a few levels deep.
void WalkWindows(HWND parent, int depth) {
  HENUM henum = WinBeginEnumWindows(parent);
  if (!henum) return;
  int count = 0;
  for (HWND hwnd; (hwnd = WinGetNextWindow(henum)) != NULLHANDLE && count < 200; ++count) {
    char title[300];
    WinQueryWindowText(hwnd, sizeof title, title);
    WinQueryWindow(hwnd, QW_OWNER);
    WinQueryWindow(hwnd, QW_FRAMEOWNER);
    WinQueryWindow(hwnd, QW_PARENT);
    SWP swp;
    WinQueryWindowPos(hwnd, &swp);
    PID pid = 0;
    TID tid = 0;
    WinQueryWindowProcess(hwnd, &pid, &tid);
    HWND menu = WinWindowFromID(hwnd, FID_MENU);
    if (menu) {
      ULONG items = SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, 0, 0));
      for (ULONG i = 0; i < items && i < 50; ++i) WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMLONG(i), 0);
    }
    if (depth < 4) WalkWindows(hwnd, depth + 1);
  }
  WinEndEnumWindows(henum);
}

// One run of PM on the desktop file: start, walk, end. The error of the start.
ERRORID RunOnDesktop() {
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  ERRORID startError = TakeError(hab);
  if (startError == kDesktopError) {
    if (WinBeginEnumWindows(HWND_DESKTOP) != NULLHANDLE) Fail("a bad desktop still enumerates");
    if (TakeError(hab) != kDesktopError) Fail("a call after a bad desktop did not fail with the desktop error");
  } else {
    WalkWindows(HWND_DESKTOP, 0);
  }
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return startError;
}

// The desktop the reader makes of input, written back in the readable form,
// or the message of its refusal.
std::string ReadWith(DesktopReader reader, const std::string& input) {
  SimDesktop desk;
  std::string error, text;
  if (!ParseDesktopWith(reader, input.data(), input.size(), "d.json", &desk, &error)) return "refused: " + error;
  if (!RenderDesktopAs(desk, SavedForm::kReadable, kMaxDesktopBytes, &text, &error)) return "unsaved: " + error;
  return text;
}

// What the fast reader alone makes of input given in pieces (by line, or
// whole): the desktop written back, or "gave up".
std::string ReadInPieces(const std::string& input, bool byLine) {
  SimDesktop desk;
  std::string error, text;
  desktop_read::LinePieces pieces(input.data(), input.size(), byLine);
  if (!ParseDesktopPieces(pieces, &desk)) return "gave up";
  if (!RenderDesktopAs(desk, SavedForm::kReadable, kMaxDesktopBytes, &text, &error)) return "unsaved: " + error;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  g_desktopPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-desktop-" + std::to_string(getpid()) + ".json";
  setenv("PMSIM_DESKTOP", g_desktopPath.c_str(), 1);
  // The journal is written for every call, so its escaping of texts is fuzzed too.
  setenv("PMSIM_JOURNAL", "/dev/null", 1);
  std::atexit([] { std::remove(g_desktopPath.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string fast = ReadWith(DesktopReader::kFast, input);
  if (fast != ReadWith(DesktopReader::kFull, input)) Fail("the fast reader and the full parser disagree");
  std::string whole = ReadInPieces(input, false);
  if (ReadInPieces(input, true) != whole) Fail("the fast reader reads the text line by line otherwise than whole");
  if (whole != "gave up" && whole != fast) Fail("the fast reader alone and the readers together disagree");
  {
    std::ofstream out(g_desktopPath, std::ios::binary | std::ios::trunc);
    out << input;
  }
  ERRORID startError = RunOnDesktop();
  std::string after = ReadFile(g_desktopPath);
  if (startError == kDesktopError) {
    if (after != input) Fail("a desktop that did not load was changed");
  } else if (after != input) {
    // The run changed the desktop and saved it: what was saved must load.
    if (RunOnDesktop() == kDesktopError) Fail("a saved desktop does not load again");
  }
  return 0;
}
