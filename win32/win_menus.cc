// Menus as PM menu windows. A menu bar, a system menu and each sub-menu that
// the run has met is handed out under its menu handle: Win32 takes window
// and menu handles from one table, so a menu handle never equals a window
// handle, and like them it fits in 32 bits. The registry remembers, for each
// handle handed out, the window that owns the menu and how to reach it.
//
// A menu that IsMenu accepts here (on Windows, every menu; under Wine, only
// this process's) is read and changed with the ordinary menu calls. Any
// other is asked of its owner through the hook library (menu_wire.h).
#include <windows.h>

#include <cstring>
#include <map>
#include <string>

#include "menu_ops.h"
#include "win_api.h"
#include "win_errors.h"
#include "win_internal.h"

namespace w32 {
namespace {

// PM's menu messages.
constexpr std::uint32_t kMmDeleteItem = 0x0181, kMmQueryItem = 0x0182, kMmQueryItemCount = 0x0184,
                        kMmQueryItemText = 0x018B, kMmItemIdFromPosition = 0x0190;
// How long an owner may take to answer one request.
constexpr UINT kAnswerTimeoutMs = 3000;

std::map<std::uint32_t, MenuRef>& Registry() {
  static std::map<std::uint32_t, MenuRef> registry;
  return registry;
}

// The hook library in this process, its hook procedure, and the hooks set, by thread.
HMODULE g_library = nullptr;
HOOKPROC g_hookProc = nullptr;
std::map<DWORD, HHOOK>& Hooks() {
  static std::map<DWORD, HHOOK> hooks;
  return hooks;
}
// The threads that let a request go unanswered: asked again, they would
// cost the whole wait again for every item of a menu.
std::map<DWORD, bool>& Silent() {
  static std::map<DWORD, bool> silent;
  return silent;
}

// The helper window that receives the answers, the answer of the request in
// flight, and whether it came.
HWND g_helper = nullptr;
UINT g_requestMessage = 0;
std::uint16_t g_serial = 0;
Reply g_reply{};
bool g_answered = false;

LRESULT CALLBACK HelperProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_COPYDATA) {
    const COPYDATASTRUCT* data = (const COPYDATASTRUCT*)l;
    if (data->dwData == kReplyMagic && data->cbData == sizeof(Reply)) {
      const Reply* reply = (const Reply*)data->lpData;
      // An answer that comes too late for its request is dropped.
      if (reply->serial == g_serial) {
        g_reply = *reply;
        g_reply.text[kReplyText - 1] = '\0';
        g_answered = true;
      }
      return TRUE;
    }
  }
  return DefWindowProcW(hwnd, msg, w, l);
}

// The hook library, loaded from the folder of the program; false with the error recorded.
bool LoadHookLibrary() {
  if (g_hookProc) return true;
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return FailCall("GetModuleFileNameW", GetLastError()), false;
  std::wstring full(path, n);
  full = full.substr(0, full.find_last_of(L"\\/") + 1) + kHookLibrary;
  g_library = LoadLibraryW(full.c_str());
  if (g_library) g_hookProc = (HOOKPROC)(void*)GetProcAddress(g_library, kHookProcedure);
  if (!g_hookProc) return Fail(kErrNoHelper), false;
  return true;
}

// Whether process pid runs as a 32-bit program on 64-bit Windows, where a 64-bit library cannot go.
bool OtherBitness(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return false;
  BOOL wow = FALSE;
  bool other = IsWow64Process(process, &wow) && wow;
  CloseHandle(process);
  return other;
}

// The hook in the thread that owns owner; false with the error recorded.
bool HookOwner(HWND owner) {
  DWORD pid = 0, tid = GetWindowThreadProcessId(owner, &pid);
  if (!tid) return FailInvalidWindow(), false;
  if (Hooks().count(tid)) return true;
  if (!LoadHookLibrary()) return false;
  if (OtherBitness(pid)) return Fail(kErrOtherBitness), false;
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, g_hookProc, g_library, tid);
  if (!hook) return FailCall("SetWindowsHookExW", GetLastError()), false;
  Hooks()[tid] = hook;
  return true;
}

}  // namespace

bool Start(std::uint32_t* id, std::string* message) {
  if (!GetDesktopWindow()) {
    *id = kErrNoDesktop;
    *message = ErrorMessage(kErrNoDesktop);
    return false;
  }
  g_requestMessage = RegisterWindowMessageW(kRequestMessage);
  WNDCLASSW wc{};
  wc.lpfnWndProc = HelperProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TEMBRIAL answers";
  RegisterClassW(&wc);  // fails harmlessly when a second run in this process registers it again
  // A message-only window: never enumerated, never shown.
  g_helper = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (!g_requestMessage || !g_helper) {
    *id = kErrWin32Call;
    *message = "CreateWindowExW failed (Win32 error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  return true;
}

void Stop() {
  for (auto& [tid, hook] : Hooks()) UnhookWindowsHookEx(hook);
  Hooks().clear();
  Silent().clear();
  Registry().clear();
  if (g_helper) DestroyWindow(g_helper);
  g_helper = nullptr;
}

std::uint32_t RegisterMenu(HMENU menu, const MenuRef& ref) {
  std::uint32_t handle = ValueOf(menu);
  Registry()[handle] = ref;
  return handle;
}

const MenuRef* FindMenu(std::uint32_t handle) {
  auto it = Registry().find(handle);
  return it == Registry().end() ? nullptr : &it->second;
}

bool IsMenuHandle(std::uint32_t hwnd) { return FindMenu(hwnd) != nullptr; }

bool AskMenu(const MenuRef& ref, MenuOp op, unsigned flags, unsigned arg, std::uint32_t menu, unsigned textSize,
             Reply* reply) {
  if (ref.system) flags |= kFlagSystem;
  if (ref.direct) {
    AnswerMenuOp(ref.owner, op, flags, arg, MenuOf(menu), textSize, reply);
    return true;
  }
  if (!IsWindow(ref.owner)) return Fail(kErrMenuGone), false;
  if (Hung(ref.owner)) return Fail(kErrNotResponding), false;
  DWORD thread = GetWindowThreadProcessId(ref.owner, nullptr);
  if (Silent().count(thread)) return Fail(kErrNoAnswer), false;
  if (!HookOwner(ref.owner)) return false;
  g_answered = false;
  ++g_serial;
  WPARAM w = (WPARAM)PackW(op, (std::uint8_t)flags, (std::uint16_t)arg, menu);
  LPARAM l = (LPARAM)PackL(Pm(g_helper), (std::uint16_t)textSize, g_serial);
  DWORD_PTR ignored = 0;
  // While this waits, the owner's answer (WM_COPYDATA to the helper window) is taken in.
  SendMessageTimeoutW(ref.owner, g_requestMessage, w, l, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &ignored);
  if (!g_answered) {
    Silent()[thread] = true;
    return Fail(kErrNoAnswer), false;
  }
  *reply = g_reply;
  return true;
}

std::uintptr_t MenuMessage(std::uint32_t menu, std::uint32_t msg, std::uintptr_t mp1, void* mp2, MayWrite mayWrite) {
  const MenuRef* found = FindMenu(menu);
  if (!found) return 0;
  MenuRef ref = *found;  // registering a sub-menu below may move the registry's entries
  unsigned low = (unsigned)(mp1 & 0xFFFF), high = (unsigned)(mp1 >> 16 & 0xFFFF);
  DWORD pid = 0;
  GetWindowThreadProcessId(ref.owner, &pid);
  Reply reply{};
  switch (msg) {
    case kMmQueryItemCount:
      if (!AskMenu(ref, kOpCount, 0, 0, menu, 0, &reply)) return 0;
      if (!reply.ok) return Fail(kErrMenuGone), 0;
      return (std::uintptr_t)reply.value;
    case kMmItemIdFromPosition:
      if (!AskMenu(ref, kOpIdAt, 0, low, menu, 0, &reply)) return 0xFFFF;
      if (!reply.ok) return FailOutOfRange(), 0xFFFF;
      return (std::uintptr_t)reply.value;
    case kMmQueryItem: {
      if (!AskMenu(ref, kOpItem, high ? kFlagSubMenus : 0, low, menu, 0, &reply) || !reply.ok) return 0;
      MenuItem item{reply.position, reply.style, reply.attribute, reply.id, reply.subMenu, reply.item};
      // A sub-menu is a menu window of the same owner from now on.
      if (item.subMenu) RegisterMenu(MenuOf(item.subMenu), ref);
      if (!mayWrite(pid, mp2, sizeof item)) return 0;
      std::memcpy(mp2, &item, sizeof item);
      return 1;
    }
    case kMmQueryItemText: {
      if (high == 0 || !AskMenu(ref, kOpText, 0, low, menu, high, &reply) || !reply.ok) return 0;
      std::size_t n = (std::size_t)reply.value;
      if (!mayWrite(pid, mp2, n + 1)) return 0;
      std::memcpy(mp2, reply.text, n + 1);
      return n;
    }
    case kMmDeleteItem:
      if (!AskMenu(ref, kOpDelete, high ? kFlagSubMenus : 0, low, menu, 0, &reply)) return 0;
      return (std::uintptr_t)reply.value;
    default:
      return 0;  // a menu answers other messages with 0, as in PM
  }
}

}  // namespace w32
