// Windows, their relations, texts, positions and states, in PM's terms.
// PM counts positions from the bottom left corner of the parent, y upwards;
// Win32 from the top left, y downwards. A top-level window's parent is the
// primary screen; a child's is its parent's client area.
#include "win_windows.h"

#include <windows.h>

#include <vector>

#include "common/utf8_cut.h"
#include "menu_ops.h"
#include "menu_owner.h"
#include "win_errors.h"
#include "win_handles.h"
#include "win_text.h"
#include "win32_text.h"

namespace w32 {
namespace {

// PM's QW_ relations and SWP_ bits.
constexpr std::int32_t kQwNext = 0, kQwPrev = 1, kQwTop = 2, kQwBottom = 3, kQwOwner = 4, kQwParent = 5,
                       kQwFrameOwner = 8;
constexpr std::uint32_t kSwpSize = 0x0001, kSwpMove = 0x0002, kSwpZorder = 0x0004, kSwpShow = 0x0008,
                        kSwpHide = 0x0010, kSwpActivate = 0x0080, kSwpDeactivate = 0x0100,
                        kSwpMinimize = 0x0400, kSwpMaximize = 0x0800, kSwpRestore = 0x1000;
constexpr std::uint32_t kFidSysMenu = 0x8002, kFidMenu = 0x8005;
// A sibling list longer than this is taken to be changing under the walk.
constexpr std::size_t kMaxSiblings = 100000;

// The parent whose coordinates a window's position is given in: null for the screen.
HWND CoordinateParent(HWND hwnd) {
  if (!(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) return nullptr;
  return GetAncestor(hwnd, GA_PARENT);
}

// The height of the area that positions are given in.
LONG AreaHeight(HWND parent) {
  if (!parent) return GetSystemMetrics(SM_CYSCREEN);
  RECT r{};
  GetClientRect(parent, &r);
  return r.bottom - r.top;
}

// The window's rectangle in its parent's coordinates (Win32's orientation).
bool RectInParent(HWND hwnd, HWND parent, RECT* r) {
  if (!GetWindowRect(hwnd, r)) return false;
  if (parent) MapWindowPoints(HWND_DESKTOP, parent, (POINT*)r, 2);
  return true;
}

// Whether hwnd is a top-level window, which may have a menu bar and a system menu.
bool TopLevel(HWND hwnd) { return !(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD); }

// How long a change asked of another thread's window may take to be carried out.
constexpr UINT kSettleMs = 1000;

// Whether hwnd belongs to another thread: a synchronous ShowWindow or
// SetWindowPos on it waits, without end, until that thread has carried it out.
bool OtherThread(HWND hwnd) { return GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId(); }

// ShowWindow that never waits on another thread.
void Show(HWND hwnd, int how) {
  if (OtherThread(hwnd)) ShowWindowAsync(hwnd, how);
  else ShowWindow(hwnd, how);
}

// Waits, for a moment at most, until hwnd's thread has carried out what
// was asked of it without waiting (the thread takes the requests in order):
// a window whose program is alive has changed when the run goes on.
void Settle(HWND hwnd) {
  if (!OtherThread(hwnd)) return;
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kSettleMs, &ignored);
}

}  // namespace

bool ListChildren(MenuOwners& owners, std::uint32_t parent, std::vector<std::uint32_t>* children) {
  children->clear();
  if (FindMenu(owners, parent)) return true;  // a menu has no child windows
  if (!IsWin(parent)) return FailInvalidWindow(), false;
  if (parent == kDesktop) {
    // EnumWindows gives the top-level windows in z-order and leaves out message-only ones.
    auto add = [](HWND hwnd, LPARAM list) -> BOOL {
      reinterpret_cast<std::vector<std::uint32_t>*>(list)->push_back(Pm(hwnd));
      return TRUE;
    };
    if (!EnumWindows(add, (LPARAM)children)) return FailCall("EnumWindows", GetLastError()), false;
    return true;
  }
  // Only the immediate children (EnumChildWindows would give every descendant).
  for (HWND child = GetWindow(Win(parent), GW_CHILD); child && children->size() < kMaxSiblings;
       child = GetWindow(child, GW_HWNDNEXT))
    children->push_back(Pm(child));
  return true;
}

bool WindowText(MenuOwners& owners, std::uint32_t hwnd, std::size_t max, std::string* text) {
  text->clear();
  if (FindMenu(owners, hwnd)) return true;  // menu windows have no text
  if (!IsWin(hwnd)) return FailInvalidWindow(), false;
  // For another program's window this reads the text Windows keeps for it,
  // without a message to that program: a hung program cannot stop the walk.
  int length = GetWindowTextLengthW(Win(hwnd));
  if (length <= 0) return true;
  std::wstring wide((std::size_t)length + 1, L'\0');
  int got = GetWindowTextW(Win(hwnd), wide.data(), length + 1);
  wide.resize(got > 0 ? (std::size_t)got : 0);
  *text = Utf8FromWide(wide);
  text->resize(Utf8CutLength(text->data(), text->size(), max));
  return true;
}

bool RelatedWindow(MenuOwners& owners, std::uint32_t hwnd, std::int32_t cmd, std::uint32_t* related) {
  *related = 0;
  if (const MenuRef* menu = FindMenu(owners, hwnd)) {
    // A menu bar and a system menu are children of their frame; a sub-menu hangs below the object window.
    bool top = GetMenu(menu->owner) == MenuOf(hwnd);
    if (cmd == kQwOwner || cmd == kQwFrameOwner) *related = Pm(menu->owner);
    else if (cmd == kQwParent) *related = top || menu->system ? Pm(menu->owner) : kObject;
    return true;
  }
  if (!IsWin(hwnd)) return FailInvalidWindow(), false;
  HWND w = Win(hwnd), r = nullptr;
  switch (cmd) {
    case kQwNext: r = GetWindow(w, GW_HWNDNEXT); break;
    case kQwPrev: r = GetWindow(w, GW_HWNDPREV); break;
    case kQwTop: r = GetWindow(w, GW_CHILD); break;
    case kQwBottom: r = GetWindow(w, GW_CHILD) ? GetWindow(GetWindow(w, GW_CHILD), GW_HWNDLAST) : nullptr; break;
    case kQwOwner: r = GetWindow(w, GW_OWNER); break;
    case kQwParent:
      // GetParent would give a top-level window's owner; PM means the parent.
      r = hwnd == kDesktop ? nullptr : GetAncestor(w, GA_PARENT);
      // A message-only window's parent is the message window, PM's object window.
      if (r && r != GetDesktopWindow() && GetAncestor(r, GA_PARENT) == nullptr) {
        *related = kObject;
        return true;
      }
      break;
    case kQwFrameOwner: {
      // PM's frame owner: the owner when it has the same parent, else none.
      HWND owner = GetWindow(w, GW_OWNER);
      if (owner && GetAncestor(owner, GA_PARENT) == GetAncestor(w, GA_PARENT)) r = owner;
      break;
    }
    default: return FailOutOfRange(), false;
  }
  *related = Pm(r);
  return true;
}

bool WindowPosition(MenuOwners& owners, std::uint32_t hwnd, Position* pos) {
  *pos = Position{};
  if (FindMenu(owners, hwnd)) return true;  // menus are drawn only while open: no place of their own
  if (!IsWin(hwnd)) return FailInvalidWindow(), false;
  HWND w = Win(hwnd), parent = CoordinateParent(w);
  RECT r{};
  if (!RectInParent(w, parent, &r)) return FailCall("GetWindowRect", GetLastError()), false;
  pos->x = r.left;
  pos->y = AreaHeight(parent) - r.bottom;
  pos->cx = r.right - r.left;
  pos->cy = r.bottom - r.top;
  if (IsIconic(w)) pos->fl |= kSwpMinimize;
  if (IsZoomed(w)) pos->fl |= kSwpMaximize;
  if (!(GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE)) pos->fl |= kSwpHide;
  // Only top-level windows take part in activation: the others are never "deactivated".
  if (!parent && GetForegroundWindow() != w) pos->fl |= kSwpDeactivate;
  HWND above = GetWindow(w, GW_HWNDPREV);
  pos->insertBehind = above ? Pm(above) : kTop;
  return true;
}

bool ChildFromId(MenuOwners& owners, std::uint32_t parent, std::uint32_t id, std::uint32_t* child) {
  *child = 0;
  if (FindMenu(owners, parent)) return true;
  if (!IsWin(parent)) return FailInvalidWindow(), false;
  HWND w = Win(parent);
  if (parent != kDesktop && TopLevel(w) && (id == kFidMenu || id == kFidSysMenu)) {
    if (id == kFidMenu) {
      // GetMenu gives another program's menu handle too, even where it cannot be used from here.
      if (HMENU menu = GetMenu(w)) *child = RegisterMenu(owners, menu, MenuRef{w, false, IsMenu(menu) != FALSE});
      return true;
    }
    if (!(GetWindowLongW(w, GWL_STYLE) & WS_SYSMENU)) return true;
    HMENU sys = GetSystemMenu(w, FALSE);
    if (sys && IsMenu(sys)) {
      *child = RegisterMenu(owners, sys, MenuRef{w, true, true});
      return true;
    }
    // Wine answers GetSystemMenu for its own windows only: the owner tells it.
    Reply reply{};
    if (!AskMenu(owners, MenuRef{w, true, false}, kOpSysMenu, 0, 0, 0, 0, &reply)) return false;
    std::uint32_t handle = (std::uint32_t)reply.value;
    if (reply.ok && MayHandOut(owners, handle, w)) *child = RegisterMenu(owners, MenuOf(handle), MenuRef{w, true, false});
    return true;
  }
  if (parent == kDesktop) return true;  // top-level windows have no window ids
  *child = Pm(GetDlgItem(w, (int)id));
  return true;
}

bool WindowProcess(MenuOwners& owners, std::uint32_t hwnd, std::uint32_t* pid, std::uint32_t* tid) {
  HWND w = nullptr;
  if (const MenuRef* menu = FindMenu(owners, hwnd)) w = menu->owner;
  else if (IsWin(hwnd)) w = Win(hwnd);
  DWORD process = 0, thread = w ? GetWindowThreadProcessId(w, &process) : 0;
  if (!thread) return FailInvalidWindow(), false;
  *pid = process;
  *tid = thread;
  return true;
}

bool SetPosition(MenuOwners& owners, std::uint32_t hwnd, std::uint32_t insertBehind, std::int32_t x, std::int32_t y, std::int32_t cx,
                 std::int32_t cy, std::uint32_t fl) {
  if (FindMenu(owners, hwnd) || hwnd == kDesktop || !IsWin(hwnd)) return FailInvalidWindow(), false;
  HWND w = Win(hwnd);
  if (TopLevel(w) && Hung(w)) return Fail(kErrNotResponding), false;
  // The size state first, so that a move or size applies to the restored or maximized window.
  bool changed = false;
  if (fl & (kSwpMinimize | kSwpMaximize | kSwpRestore)) {
    Show(w, fl & kSwpMinimize ? SW_MINIMIZE : fl & kSwpMaximize ? SW_MAXIMIZE : SW_RESTORE);
    changed = true;
  }
  if (fl & (kSwpSize | kSwpMove | kSwpZorder)) {
    // The position to keep is the one after the change of size state.
    if (changed) Settle(w);
    HWND parent = CoordinateParent(w);
    Position now;
    if (!WindowPosition(owners, hwnd, &now)) return false;
    std::int32_t nx = fl & kSwpMove ? x : now.x, ny = fl & kSwpMove ? y : now.y;
    std::int32_t ncx = fl & kSwpSize ? cx : now.cx, ncy = fl & kSwpSize ? cy : now.cy;
    // PM keeps the bottom left corner where it is, Win32 the top left: a new height moves the top.
    std::int32_t top = AreaHeight(parent) - ny - ncy;
    UINT flags = SWP_NOACTIVATE | (OtherThread(w) ? SWP_ASYNCWINDOWPOS : 0);
    if (!(fl & (kSwpSize | kSwpMove))) flags |= SWP_NOMOVE | SWP_NOSIZE;
    if (!(fl & kSwpSize)) flags |= SWP_NOSIZE;
    HWND after = HWND_TOP;
    if (!(fl & kSwpZorder)) flags |= SWP_NOZORDER;
    else if (insertBehind == kBottom) after = HWND_BOTTOM;
    else if (insertBehind != kTop) after = Win(insertBehind);
    if (!SetWindowPos(w, after, nx, top, ncx, ncy, flags)) return FailCall("SetWindowPos", GetLastError()), false;
    changed = true;
  }
  if (fl & (kSwpHide | kSwpShow)) {
    Show(w, fl & kSwpHide ? SW_HIDE : SW_SHOWNA);
    changed = true;
  }
  if (changed) Settle(w);
  if ((fl & kSwpActivate) && !SetForegroundWindow(w)) return Fail(kErrNoForeground), false;
  // PM's SWP_DEACTIVATE has no Win32 counterpart that acts on one window: it is left alone.
  return true;
}

bool SetText(MenuOwners& owners, std::uint32_t hwnd, const char* text) {
  if (FindMenu(owners, hwnd) || hwnd == kDesktop || !IsWin(hwnd)) return FailInvalidWindow(), false;
  std::wstring wide = Wide(text ? text : "");
  DWORD_PTR result = 0;
  // SetWindowTextW would wait for ever on a program that does not answer.
  if (!SendMessageTimeoutW(Win(hwnd), WM_SETTEXT, 0, (LPARAM)wide.c_str(), SMTO_ABORTIFHUNG, 5000, &result)) {
    DWORD code = GetLastError();
    if (code == ERROR_TIMEOUT || code == 0) return Fail(kErrNotResponding), false;
    return FailCall("WM_SETTEXT", code), false;
  }
  if (!result) return FailRefused("WM_SETTEXT"), false;
  return true;
}

bool Activate(MenuOwners& owners, std::uint32_t hwnd) {
  if (FindMenu(owners, hwnd) || hwnd == kDesktop || !IsWin(hwnd)) return FailInvalidWindow(), false;
  HWND w = GetAncestor(Win(hwnd), GA_ROOT);
  if (IsIconic(w)) {
    Show(w, SW_RESTORE);
    Settle(w);
  }
  if (!SetForegroundWindow(w)) return Fail(kErrNoForeground), false;
  return true;
}

bool SetSysModal(MenuOwners& owners, std::uint32_t hwnd) {
  // With no window to make system-modal there is nothing to end: no window is.
  if (hwnd == 0) return true;
  if (FindMenu(owners, hwnd) || !IsWin(hwnd)) return FailInvalidWindow(), false;
  return Fail(kErrNoSysModal), false;
}

bool Invalidate(MenuOwners& owners, std::uint32_t hwnd, const Rect* rect, bool children) {
  if (FindMenu(owners, hwnd)) return true;  // a closed menu has nothing to paint
  if (!IsWin(hwnd)) return FailInvalidWindow(), false;
  HWND w = Win(hwnd);
  UINT flags = RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | (children ? RDW_ALLCHILDREN : RDW_NOCHILDREN);
  RECT r{}, *pr = nullptr;
  if (rect) {
    // PM's rectangle is in window coordinates from the bottom; Win32's in client coordinates from the top.
    RECT client{};
    GetClientRect(w, &client);
    r = RECT{rect->xLeft, client.bottom - rect->yTop, rect->xRight, client.bottom - rect->yBottom};
    pr = &r;
  }
  if (!RedrawWindow(w, pr, nullptr, flags)) return FailCall("RedrawWindow", GetLastError()), false;
  return true;
}

bool Flash(MenuOwners& owners, std::uint32_t hwnd, bool on) {
  if (FindMenu(owners, hwnd) || hwnd == kDesktop || !IsWin(hwnd)) return FailInvalidWindow(), false;
  HWND w = Win(hwnd);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (UnderWine() && pid != GetCurrentProcessId()) {
    // Wine flashes only its own process's windows: the owner flashes it through the hook library.
    Reply reply{};
    return AskMenu(owners, MenuRef{w, false, false}, kOpFlash, 0, on ? 1 : 0, 0, 0, &reply);
  }
  FlashCaption(w, on);
  return true;
}

}  // namespace w32
