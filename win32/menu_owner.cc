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
#include "win_menus.h"
#include "win_errors.h"
#include "win_handles.h"

namespace w32 {
namespace {

// How long an owner may take to answer one request.
constexpr UINT kAnswerTimeoutMs = 3000;

// The helper window's procedure: takes in the answer of the request in
// flight. Only the window asked may answer: any program can send this window
// WM_COPYDATA, and the serial is easily guessed.
LRESULT CALLBACK HelperProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  // The run's owners, which the window was made for (null before OpenMenuOwners has set them).
  MenuOwners* run = (MenuOwners*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
  if (run && msg == WM_COPYDATA && run->asked && (HWND)w == run->asked) {
    MenuOwners& owners = *run;
    const COPYDATASTRUCT* data = (const COPYDATASTRUCT*)l;
    if (data->dwData == kReplyMagic && data->cbData == sizeof(Reply)) {
      const Reply* reply = (const Reply*)data->lpData;
      // An answer that comes too late for its request is dropped.
      if (reply->serial == owners.serial) {
        owners.reply = *reply;
        owners.reply.text[kReplyText - 1] = '\0';
        owners.answered = true;
      }
      return TRUE;
    }
  }
  return DefWindowProcW(hwnd, msg, w, l);
}

// The hook library, loaded from the folder of the program; false with the error recorded.
bool LoadHookLibrary(MenuOwners& owners) {
  if (owners.hookProc) return true;
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return FailCall("GetModuleFileNameW", GetLastError()), false;
  std::wstring full(path, n);
  full = full.substr(0, full.find_last_of(L"\\/") + 1) + kHookLibrary;
  owners.library = LoadLibraryW(full.c_str());
  if (owners.library) owners.hookProc = (HOOKPROC)(void*)GetProcAddress(owners.library, kHookProcedure);
  if (!owners.hookProc) return Fail(kErrNoHelper), false;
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
bool HookOwner(MenuOwners& owners, HWND owner) {
  DWORD pid = 0, tid = GetWindowThreadProcessId(owner, &pid);
  if (!tid) return FailInvalidWindow(), false;
  if (owners.hooks.count(tid)) return true;
  if (!LoadHookLibrary(owners)) return false;
  if (OtherBitness(pid)) return Fail(kErrOtherBitness), false;
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, owners.hookProc, owners.library, tid);
  if (!hook) return FailCall("SetWindowsHookExW", GetLastError()), false;
  owners.hooks[tid] = hook;
  return true;
}

}  // namespace

std::uint32_t RegisterMenu(MenuOwners& owners, HMENU menu, const MenuRef& ref) {
  std::uint32_t handle = ValueOf(menu);
  owners.registry[handle] = ref;
  return handle;
}

const MenuRef* FindMenu(MenuOwners& owners, std::uint32_t handle) {
  auto it = owners.registry.find(handle);
  return it == owners.registry.end() ? nullptr : &it->second;
}

bool MayHandOut(MenuOwners& owners, std::uint32_t handle, HWND owner) {
  if (handle == 0 || IsWin(handle)) return false;
  const MenuRef* known = FindMenu(owners, handle);
  return !known || known->owner == owner;
}

bool AskMenu(MenuOwners& owners, const MenuRef& ref, MenuOp op, unsigned flags, unsigned arg, std::uint32_t menu, unsigned textSize,
             Reply* reply) {
  if (ref.system) flags |= kFlagSystem;
  if (ref.direct) {
    AnswerMenuOp(ref.owner, op, flags, arg, MenuOf(menu), textSize, reply);
    return true;
  }
  if (!IsWindow(ref.owner)) return Fail(kErrMenuGone), false;
  if (Hung(ref.owner)) return Fail(kErrNotResponding), false;
  DWORD thread = GetWindowThreadProcessId(ref.owner, nullptr);
  if (owners.silent.count(thread)) return Fail(kErrNoAnswer), false;
  if (!HookOwner(owners, ref.owner)) return false;
  owners.answered = false;
  owners.asked = ref.owner;
  ++owners.serial;
  WPARAM w = (WPARAM)PackW(op, (std::uint8_t)flags, (std::uint16_t)arg, menu);
  LPARAM l = (LPARAM)PackL(Pm(owners.helper), (std::uint16_t)textSize, owners.serial);
  DWORD_PTR ignored = 0;
  // While this waits, the owner's answer (WM_COPYDATA to the helper window) is taken in.
  SendMessageTimeoutW(ref.owner, owners.requestMessage, w, l, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &ignored);
  owners.asked = nullptr;
  if (!owners.answered) {
    owners.silent.insert(thread);
    return Fail(kErrNoAnswer), false;
  }
  *reply = owners.reply;
  return true;
}

bool OpenMenuOwners(MenuOwners& owners, DWORD* error) {
  owners.requestMessage = RegisterWindowMessageW(kRequestMessage);
  WNDCLASSW wc{};
  wc.lpfnWndProc = HelperProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kHelperClass;
  RegisterClassW(&wc);  // fails harmlessly when a second run in this process registers it again
  // A message-only window: never enumerated, never shown.
  owners.helper = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (!owners.requestMessage || !owners.helper) {
    *error = GetLastError();
    return false;
  }
  // A run at a higher integrity level than the owners (an elevated one)
  // takes their answers too: the helper lets WM_COPYDATA in from below,
  // which it may, as it keeps only the answer of the window asked.
  ChangeWindowMessageFilterEx(owners.helper, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
  SetWindowLongPtrW(owners.helper, GWLP_USERDATA, (LONG_PTR)&owners);
  return true;
}

void CloseMenuOwners(MenuOwners& owners) {
  for (auto& [tid, hook] : owners.hooks) UnhookWindowsHookEx(hook);
  owners.hooks.clear();
  owners.silent.clear();
  owners.registry.clear();
  if (owners.helper) DestroyWindow(owners.helper);
  owners.helper = nullptr;
}

RunMenus NewMenuOwners() { return RunMenus(new MenuOwners()); }

void MenuOwnersEnd::operator()(MenuOwners* owners) const {
  CloseMenuOwners(*owners);
  delete owners;
}

}  // namespace w32
