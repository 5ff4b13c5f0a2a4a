// The hook library: loaded by Windows into a menu's owner when the backend
// hooks the owner's thread, it answers the backend's menu requests there
// (menu_wire.h), where the owner's menus can be read and changed.
#include <windows.h>

#include <cwchar>

#include "menu_ops.h"
#include "menu_wire.h"

namespace {

// How long the owner's program waits at most for the backend to take an answer.
constexpr UINT kAnswerMs = 1000;

// The request message, registered under the same name as in the backend.
UINT RequestMessage() {
  static UINT message = RegisterWindowMessageW(w32::kRequestMessage);
  return message;
}

// Whether the request names the backend's helper window as the one to
// answer: any program can send the request, and neither the answer nor the
// change it asks for is for anyone else.
bool IsHelper(HWND helper) {
  wchar_t name[64];
  int n = GetClassNameW(helper, name, (int)(sizeof name / sizeof name[0]));
  return n > 0 && std::wcscmp(name, w32::kHelperClass) == 0;
}

// Answers one request sent to window `owner`.
void Answer(HWND owner, WPARAM w, LPARAM l) {
  std::uint64_t wp = (std::uint64_t)w, lp = (std::uint64_t)l;
  auto op = (w32::MenuOp)(wp & 0xFF);
  unsigned flags = (unsigned)(wp >> 8 & 0xFF), arg = (unsigned)(wp >> 16 & 0xFFFF);
  HMENU menu = w32::MenuOf((std::uint32_t)(wp >> 32));
  HWND helper = (HWND)(INT_PTR)(std::int32_t)(std::uint32_t)lp;
  if (!IsHelper(helper)) return;
  unsigned textSize = (unsigned)(lp >> 32 & 0xFFFF);
  w32::Reply reply{};
  reply.serial = (std::uint32_t)(lp >> 48);
  // A handle that names no menu of this process (destroyed meanwhile) gets "no such menu".
  if (op == w32::kOpSysMenu || op == w32::kOpFlash || IsMenu(menu))
    w32::AnswerMenuOp(owner, op, flags, arg, menu, textSize, &reply);
  COPYDATASTRUCT data{};
  data.dwData = w32::kReplyMagic;
  data.cbData = sizeof reply;
  data.lpData = &reply;
  // The backend is waiting in its SendMessage, so it takes this one at once;
  // when it has stopped waiting (its own time ran out), the owner's program
  // goes on after a moment rather than hanging on it.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(helper, WM_COPYDATA, (WPARAM)owner, (LPARAM)&data, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                      kAnswerMs, &ignored);
}

}  // namespace

// The hook procedure: sees every message sent to the hooked thread's windows
// before they do, and answers the backend's requests among them.
extern "C" __declspec(dllexport) LRESULT CALLBACK TembrialMenuHook(int code, WPARAM w, LPARAM l) {
  if (code == HC_ACTION) {
    const CWPSTRUCT* call = (const CWPSTRUCT*)l;
    if (call->message == RequestMessage()) Answer(call->hwnd, call->wParam, call->lParam);
  }
  return CallNextHookEx(nullptr, code, w, l);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
