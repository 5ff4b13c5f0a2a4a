// The probe of the real-desktop tests: tells what Windows itself says about
// the desktop, with nothing of the program under test in between.
//
//   probe windows          every window below the desktop, depth first, one
//                          line each: hwnd depth parent owner visible iconic
//                          zoomed foreground left top right bottom
//                          parentheight text (the rectangle in the parent's
//                          client coordinates, or the screen's; the text in
//                          UTF-8 as hexadecimal; parent 1 is the desktop)
//   probe post HWND MSG W L [COUNT]  posts a message, COUNT times (default 1; all
//                          numbers hexadecimal)
//   probe resource-menu EXE  the first menu resource of a program
//   probe system-menu        the system menu of a window of ordinary style
//   probe doubleclick        the double-click time in milliseconds
//   probe set-event NAME     sets the named event (which must exist)
//   probe wait-exit PID      waits (at most 10 s) until the process has ended
//   probe start COMMAND      starts a program; prints its process id
//   probe answer TITLE       waits (at most 20 s) until the thread of the window
//                            titled TITLE handles messages
// Menus print as "menu <depth> <id> <kind> <item bitmap> <text>" lines, ids,
// bitmaps and texts as Win32 has them.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Hex(const std::wstring& text) {
  char utf8[2048] = "";
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
  std::string out;
  char two[3];
  for (const char* p = utf8; *p; ++p) std::snprintf(two, sizeof two, "%02X", (unsigned char)*p), out += two;
  return out.empty() ? "-" : out;
}

unsigned Value(HWND hwnd) { return hwnd == GetDesktopWindow() ? 1u : (unsigned)(UINT_PTR)hwnd; }

void Describe(HWND hwnd, int depth) {
  wchar_t text[512] = L"";
  GetWindowTextW(hwnd, text, 512);
  HWND parent = GetAncestor(hwnd, GA_PARENT);
  bool child = GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD;
  RECT r{};
  GetWindowRect(hwnd, &r);
  LONG height = GetSystemMetrics(SM_CYSCREEN);
  if (child) {
    MapWindowPoints(HWND_DESKTOP, parent, (POINT*)&r, 2);
    RECT client{};
    GetClientRect(parent, &client);
    height = client.bottom;
  }
  std::printf("%08X %d %08X %08X %d %d %d %d %ld %ld %ld %ld %ld %s\n", Value(hwnd), depth, Value(parent),
              Value(GetWindow(hwnd, GW_OWNER)), (GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) ? 1 : 0,
              IsIconic(hwnd) ? 1 : 0, IsZoomed(hwnd) ? 1 : 0, GetForegroundWindow() == hwnd ? 1 : 0, r.left, r.top,
              r.right, r.bottom, height, Hex(text).c_str());
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) Describe(c, depth + 1);
}

BOOL CALLBACK TopLevel(HWND hwnd, LPARAM) {
  Describe(hwnd, 0);
  return TRUE;
}

void WriteMenu(HMENU menu, int depth) {
  int count = GetMenuItemCount(menu);
  for (int pos = 0; pos < count; ++pos) {
    wchar_t text[256] = L"";
    GetMenuStringW(menu, (UINT)pos, text, 256, MF_BYPOSITION);
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_BITMAP;
    GetMenuItemInfoW(menu, (UINT)pos, TRUE, &mi);
    std::printf("menu %d 0x%X %s 0x%X %s\n", depth, (unsigned)mi.wID,
                mi.fType & MFT_SEPARATOR ? "separator" : mi.hSubMenu ? "popup" : "item",
                (unsigned)(UINT_PTR)mi.hbmpItem, Hex(text).c_str());
    if (mi.hSubMenu) WriteMenu(mi.hSubMenu, depth + 1);
  }
}

unsigned long long Number(const char* s) { return std::strtoull(s, nullptr, 16); }

// Starts command; prints the process id.
int Start(char* command) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1;
  std::printf("%lu\n", pi.dwProcessId);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 1 ? argv[1] : "";
  if (what == "windows") {
    EnumWindows(TopLevel, 0);
  } else if (what == "post" && (argc == 6 || argc == 7)) {
    HWND hwnd = (HWND)(INT_PTR)(int)Number(argv[2]);
    for (unsigned long long n = argc == 7 ? Number(argv[6]) : 1; n > 0; --n)
      if (!PostMessageW(hwnd, (UINT)Number(argv[3]), (WPARAM)Number(argv[4]), (LPARAM)Number(argv[5]))) return 1;
  } else if (what == "resource-menu" && argc == 3) {
    HMODULE exe = LoadLibraryExA(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!exe) return 1;
    // The first menu resource, whatever its name.
    static HMENU found;
    EnumResourceNamesW(
        exe, (LPCWSTR)RT_MENU,
        [](HMODULE module, LPCWSTR, LPWSTR name, LONG_PTR) -> BOOL {
          found = LoadMenuW(module, name);
          return FALSE;
        },
        0);
    if (!found) return 1;
    WriteMenu(found, 0);
  } else if (what == "system-menu") {
    HWND hwnd = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return 1;
    WriteMenu(GetSystemMenu(hwnd, FALSE), 0);
    DestroyWindow(hwnd);
  } else if (what == "start" && argc == 3) {
    return Start(argv[2]);
  } else if (what == "answer" && argc == 3) {
    wchar_t title[256];
    MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, title, 256);
    HWND hwnd = FindWindowW(nullptr, title);
    DWORD_PTR ignored;
    if (!hwnd || !SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored)) return 1;
  } else if (what == "wait-exit" && argc == 3) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, (DWORD)std::strtoul(argv[2], nullptr, 10));
    if (process && WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) return 1;
    if (process) CloseHandle(process);
  } else if (what == "set-event" && argc == 3) {
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
    if (!event) return 1;
    BOOL set = SetEvent(event);
    CloseHandle(event);
    if (!set) return 1;
  } else if (what == "doubleclick") {
    std::printf("%u\n", GetDoubleClickTime());
  } else {
    std::fputs("usage: probe windows | post HWND MSG W L | resource-menu EXE | system-menu | doubleclick | start COMMAND | answer TITLE | wait-exit PID | set-event NAME\n", stderr);
    return 2;
  }
  return 0;
}
