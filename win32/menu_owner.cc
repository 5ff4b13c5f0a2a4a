// The menus that the run has handed out, and how to reach them. A menu
// bar, a system menu and each sub-menu that the run has met is handed out
// under its menu handle: Win32 takes window and menu handles from one table,
// so a menu handle never equals a window handle, and like them it fits in 32
// bits. The registry remembers, for each handle handed out, the window that
// owns the menu and how to reach it.
#include "menu_owner.h"

#include <map>
#include <set>
#include <string>

#include "menu_ops.h"
#include "win_errors.h"
#include "win_handles.h"

namespace w32 {
namespace {

// How long an owner may take to answer one request.
constexpr UINT kAnswerTimeoutMs = 3000;

// The menus handed out, by PM handle.
std::map<std::uint32_t, MenuRef>& Registry() {
  static std::map<std::uint32_t, MenuRef> registry;
  return registry;
}

// The hook library in this process and its hook procedure.
HMODULE g_library = nullptr;
HOOKPROC g_hookProc = nullptr;
// The hooks set in owners' threads, by thread.
std::map<DWORD, HHOOK>& Hooks() {
  static std::map<DWORD, HHOOK> hooks;
  return hooks;
}
// The threads that let a request go unanswered: asked again, they would
// cost the whole wait again for every item of a menu.
std::set<DWORD>& Silent() {
  static std::set<DWORD> silent;
  return silent;
}

// The helper window that receives the answers, the window asked by the
// request in flight, the answer and whether it came.
HWND g_helper = nullptr;
UINT g_requestMessage = 0;
HWND g_asked = nullptr;
std::uint16_t g_serial = 0;
Reply g_reply{};
bool g_answered = false;

// The helper window's procedure: takes in the answer of the request in
// flight. Only the window asked may answer: any program can send this window
// WM_COPYDATA, and the serial is easily guessed.
LRESULT CALLBACK HelperProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_COPYDATA && g_asked && (HWND)w == g_asked) {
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

std::uint32_t RegisterMenu(HMENU menu, const MenuRef& ref) {
  std::uint32_t handle = ValueOf(menu);
  Registry()[handle] = ref;
  return handle;
}

const MenuRef* FindMenu(std::uint32_t handle) {
  auto it = Registry().find(handle);
  return it == Registry().end() ? nullptr : &it->second;
}

bool MayHandOut(std::uint32_t handle, HWND owner) {
  if (handle == 0 || IsWin(handle)) return false;
  const MenuRef* known = FindMenu(handle);
  return !known || known->owner == owner;
}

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
  g_asked = ref.owner;
  ++g_serial;
  WPARAM w = (WPARAM)PackW(op, (std::uint8_t)flags, (std::uint16_t)arg, menu);
  LPARAM l = (LPARAM)PackL(Pm(g_helper), (std::uint16_t)textSize, g_serial);
  DWORD_PTR ignored = 0;
  // While this waits, the owner's answer (WM_COPYDATA to the helper window) is taken in.
  SendMessageTimeoutW(ref.owner, g_requestMessage, w, l, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &ignored);
  g_asked = nullptr;
  if (!g_answered) {
    Silent().insert(thread);
    return Fail(kErrNoAnswer), false;
  }
  *reply = g_reply;
  return true;
}

bool OpenMenuOwners(DWORD* error) {
  g_requestMessage = RegisterWindowMessageW(kRequestMessage);
  WNDCLASSW wc{};
  wc.lpfnWndProc = HelperProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kHelperClass;
  RegisterClassW(&wc);  // fails harmlessly when a second run in this process registers it again
  // A message-only window: never enumerated, never shown.
  g_helper = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (!g_requestMessage || !g_helper) {
    *error = GetLastError();
    return false;
  }
  // A run at a higher integrity level than the owners (an elevated one)
  // takes their answers too: the helper lets WM_COPYDATA in from below,
  // which it may, as it keeps only the answer of the window asked.
  ChangeWindowMessageFilterEx(g_helper, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
  return true;
}

void CloseMenuOwners() {
  for (auto& [tid, hook] : Hooks()) UnhookWindowsHookEx(hook);
  Hooks().clear();
  Silent().clear();
  Registry().clear();
  if (g_helper) DestroyWindow(g_helper);
  g_helper = nullptr;
}

}  // namespace w32
