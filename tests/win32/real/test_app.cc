// The test program of the real-desktop tests: a few windows of known shape
// that tell on standard output what they receive.
//
//   "TB Alpha"  frame with a menu bar (a sub-menu with a sub-menu, a separator,
//               a plain item, a bitmap item) and a system menu; children
//               "Child Ten" (id 10), "Child Eleven" (id 11) and an untitled one (id 12)
//   "TB Beta"   frame owned by Alpha, system menu, no menu bar
//   "TB Gamma"  captioned pop-up without a system menu
//   "TB Extra nnn"  with the arguments "extra N", N more frames with a small menu bar,
//               which write no lines
//
// With the argument "false-answers", Alpha answers every request for an
// item text itself too, after the hook library has: once as the owner asked,
// with an answer whose length runs past all bounds and whose text is longer
// than any room, and once in Beta's name with the text "Forged". The backend
// must keep the first within its bounds and drop the second.
//
// Lines written: "ready" with the handles once all windows are shown; "<window> <message>
// <wParam> <lParam>" (hexadecimal) for each message of interest; on the
// posted message WM_APP+1 "sync <wParam> paints=Alpha:<n>,Beta:<n>,Gamma:<n>" (the
// WM_PAINTs handled, one more while a repaint is pending)
// (posted messages are handled in order, so everything posted before it has
// been handled); on WM_APP+3 "busy <wParam>", after which it handles no
// message until the event "tembrial-test-app-release" is set (at most wParam
// milliseconds), and then "released" (or "not released"); on WM_APP+2 the menu bar and the system menu of Alpha as
// "menu <depth> <id> <text>" lines and "end"; "exit" when Alpha is destroyed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "../../../win32/menu_wire.h"

namespace {

HWND g_alpha, g_beta, g_gamma, g_children[3];
HBITMAP g_bitmap;
// WM_PAINTs handled by Alpha, Beta and Gamma.
int g_paints[3];
WNDPROC g_staticProc;
bool g_falseAnswers;  // "false-answers": Alpha answers text requests falsely as well
UINT g_requestMessage;

// The over-long text of a false answer.
constexpr char kLongText[] = "Overlong answer text, far beyond the room of any query for it";

// Sends one answer of Alpha's to the backend's helper, in `from`'s name.
void SendFalseAnswer(HWND from, LPARAM request, std::uint64_t length, const char* text) {
  std::uint64_t lp = (std::uint64_t)request;
  w32::Reply reply{};
  reply.serial = (std::uint32_t)(lp >> 48);
  reply.ok = 1;
  reply.value = length;
  std::snprintf(reply.text, sizeof reply.text, "%s", text);
  COPYDATASTRUCT data{w32::kReplyMagic, sizeof reply, &reply};
  HWND helper = (HWND)(INT_PTR)(std::int32_t)(std::uint32_t)lp;
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(helper, WM_COPYDATA, (WPARAM)from, (LPARAM)&data, SMTO_ABORTIFHUNG, 2000, &ignored);
}

// The name that the output gives a window of this program.
const char* Name(HWND hwnd) {
  if (hwnd == g_alpha) return "Alpha";
  if (hwnd == g_beta) return "Beta";
  if (hwnd == g_gamma) return "Gamma";
  if (hwnd == g_children[0]) return "Ten";
  if (hwnd == g_children[1]) return "Eleven";
  if (hwnd == g_children[2]) return "Twelve";
  return "other";
}

void Line(const std::string& text) {
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Writes one menu level (ids and texts as Win32 has them).
void WriteMenu(HMENU menu, int depth) {
  int count = GetMenuItemCount(menu);
  for (int pos = 0; pos < count; ++pos) {
    wchar_t text[128] = L"";
    GetMenuStringW(menu, (UINT)pos, text, 128, MF_BYPOSITION);
    char utf8[512] = "";
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    char line[700];
    std::snprintf(line, sizeof line, "menu %d 0x%X %s", depth, GetMenuItemID(menu, pos), utf8);
    Line(line);
    if (HMENU sub = GetSubMenu(menu, pos)) WriteMenu(sub, depth + 1);
  }
}

// Logs the messages that the tests send or post to the named windows; false
// for the others. The extra frames report nothing: a run on all of them
// reads none of it, and a pipe left full would stop this program's thread
// in its next line, so that it answered no request any more.
bool Log(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (std::strcmp(Name(hwnd), "other") == 0) return false;
  const char* name = nullptr;
  switch (msg) {
    case WM_CLOSE: name = "WM_CLOSE"; break;
    case WM_COMMAND: name = "WM_COMMAND"; break;
    case WM_SYSCOMMAND: name = "WM_SYSCOMMAND"; break;
    case WM_CHAR: name = "WM_CHAR"; break;
    case WM_TIMER: name = "WM_TIMER"; break;
    case WM_LBUTTONDOWN: name = "WM_LBUTTONDOWN"; break;
    case WM_RBUTTONUP: name = "WM_RBUTTONUP"; break;
    case WM_NCACTIVATE: name = "WM_NCACTIVATE"; break;
    default:
      if (msg >= WM_USER && msg < WM_APP) name = "WM_USER";
      break;
  }
  if (!name) return false;
  char line[200];
  std::snprintf(line, sizeof line, "%s %s 0x%X 0x%llX 0x%llX", Name(hwnd), name, msg, (unsigned long long)w,
                (unsigned long long)l);
  Line(line);
  return true;
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  Log(hwnd, msg, w, l);
  if (g_falseAnswers && msg == g_requestMessage && hwnd == g_alpha && (w & 0xFF) == w32::kOpText) {
    SendFalseAnswer(g_alpha, l, ~0ull, kLongText);
    SendFalseAnswer(g_beta, l, 6, "Forged");
    return 0;
  }
  if (msg == WM_APP + 1) {
    // A repaint asked for shows as painted or as still to paint, whichever it is by now.
    std::string paints;
    for (int i = 0; i < 3; ++i) {
      HWND h = i == 0 ? g_alpha : i == 1 ? g_beta : g_gamma;
      int n = g_paints[i] + (GetUpdateRect(h, nullptr, FALSE) ? 1 : 0);
      paints += std::string(i ? "," : "") + Name(h) + ":" + std::to_string(n);
    }
    Line("sync " + std::to_string((unsigned long long)w) + " paints=" + paints);
    return 0;
  }
  if (msg == WM_APP + 3) {
    // No message is handled until the case sets the event, yet the thread waits
    // as for input (with an empty wake mask), so that it is never taken for hung.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, L"tembrial-test-app-release");
    Line("busy " + std::to_string((unsigned long long)w));
    DWORD got = release ? MsgWaitForMultipleObjects(1, &release, FALSE, (DWORD)w, 0) : WAIT_FAILED;
    Line(got == WAIT_OBJECT_0 ? "released" : "not released");
    if (release) CloseHandle(release);
    return 0;
  }
  if (msg == WM_APP + 2) {
    WriteMenu(GetMenu(g_alpha), 0);
    Line("system");
    WriteMenu(GetSystemMenu(g_alpha, FALSE), 0);
    Line("end");
    return 0;
  }
  if (msg == WM_PAINT) {
    for (int i = 0; i < 3; ++i)
      if (hwnd == (i == 0 ? g_alpha : i == 1 ? g_beta : g_gamma)) ++g_paints[i];
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
  }
  if (msg == WM_DESTROY && hwnd == g_alpha) PostQuitMessage(0);
  return DefWindowProcW(hwnd, msg, w, l);
}

LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  Log(hwnd, msg, w, l);
  return CallWindowProcW(g_staticProc, hwnd, msg, w, l);
}

// The menu bar of Alpha.
HMENU AlphaMenu() {
  HMENU recent = CreatePopupMenu();
  AppendMenuW(recent, MF_STRING, 111, L"One");
  AppendMenuW(recent, MF_STRING, 112, L"Two");
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 101, L"&Open\tCtrl+O");
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_POPUP, (UINT_PTR)recent, L"&Recent");
  AppendMenuW(file, MF_STRING, 102, L"E&xit");
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_POPUP, (UINT_PTR)file, L"&File");
  AppendMenuW(bar, MF_STRING, 201, L"&Help");
  static const WORD bits[8] = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
  g_bitmap = CreateBitmap(8, 8, 1, 1, bits);
  AppendMenuW(bar, MF_BITMAP, 202, (LPCWSTR)g_bitmap);
  return bar;
}

// A small menu bar for the extra windows.
HMENU ExtraMenu() {
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 301, L"&Open");
  AppendMenuW(file, MF_STRING, 302, L"E&xit");
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_POPUP, (UINT_PTR)file, L"&File");
  AppendMenuW(bar, MF_STRING, 303, L"&Help");
  return bar;
}

}  // namespace

int main(int argc, char** argv) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = FrameProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  wc.lpszClassName = L"TembrialTestFrame";
  RegisterClassW(&wc);
  g_alpha = CreateWindowExW(0, wc.lpszClassName, L"TB Alpha", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300, nullptr,
                            AlphaMenu(), instance, nullptr);
  g_beta = CreateWindowExW(0, wc.lpszClassName, L"TB Beta", WS_OVERLAPPEDWINDOW, 200, 150, 300, 200, g_alpha,
                           nullptr, instance, nullptr);
  g_gamma = CreateWindowExW(0, wc.lpszClassName, L"TB Gamma", WS_POPUP | WS_CAPTION, 600, 500, 250, 150, nullptr,
                            nullptr, instance, nullptr);
  const wchar_t* texts[3] = {L"Child Ten", L"Child Eleven", L""};
  for (int i = 0; i < 3; ++i) {
    g_children[i] = CreateWindowExW(0, L"STATIC", texts[i], WS_CHILD | WS_VISIBLE, 10, 10 + 30 * i, 120, 20, g_alpha,
                                    (HMENU)(INT_PTR)(10 + i), instance, nullptr);
    g_staticProc = (WNDPROC)SetWindowLongPtrW(g_children[i], GWLP_WNDPROC, (LONG_PTR)ChildProc);
  }
  if (!g_alpha || !g_beta || !g_gamma) return 2;
  // "extra N": N more frames "TB Extra 001"..., each with a menu bar, for the benchmark.
  int extra = argc == 3 && std::string(argv[1]) == "extra" ? std::atoi(argv[2]) : 0;
  g_falseAnswers = argc == 2 && std::string(argv[1]) == "false-answers";
  g_requestMessage = RegisterWindowMessageW(w32::kRequestMessage);
  for (int i = 1; i <= extra; ++i) {
    wchar_t title[32];
    swprintf(title, 32, L"TB Extra %03d", i);
    HWND h = CreateWindowExW(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW, 20 + 5 * (i % 50), 20 + 5 * (i % 50),
                             300, 200, nullptr, ExtraMenu(), instance, nullptr);
    if (!h) return 2;
    ShowWindow(h, SW_SHOWNOACTIVATE);
  }
  for (HWND h : {g_gamma, g_beta, g_alpha}) {
    ShowWindow(h, SW_SHOWNORMAL);
    UpdateWindow(h);
  }
  char line[200];
  std::snprintf(line, sizeof line, "ready Alpha=%08X Beta=%08X Gamma=%08X Ten=%08X Eleven=%08X bitmap=%08X",
                (unsigned)(UINT_PTR)g_alpha, (unsigned)(UINT_PTR)g_beta, (unsigned)(UINT_PTR)g_gamma,
                (unsigned)(UINT_PTR)g_children[0], (unsigned)(UINT_PTR)g_children[1], (unsigned)(UINT_PTR)g_bitmap);
  Line(line);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  Line("exit");
  return 0;
}
