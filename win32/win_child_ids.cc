// Window ids on Win32: a child window's control id, which is the id that
// ChildFromId finds it by (GetDlgItem). Top-level windows and menus have
// none that it would find.
#include "win_child_ids.h"

#include "menu_owner.h"
#include "win_handles.h"

namespace w32 {

std::uint32_t ChildId(MenuOwners& owners, std::uint32_t hwnd) {
  if (FindMenu(owners, hwnd) || !IsWin(hwnd)) return 0;
  HWND w = Win(hwnd);
  if (!(GetWindowLongPtrW(w, GWL_STYLE) & WS_CHILD)) return 0;
  return (std::uint32_t)GetDlgCtrlID(w);
}

}  // namespace w32
