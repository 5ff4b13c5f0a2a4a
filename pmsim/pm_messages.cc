// Posted and sent messages. Posting appends to the window's queue of posted
// messages; of the sent messages only the menu messages have an effect, and
// a menu answers them as PM documents. A menu writes its answers to
// MM_QUERYITEM and MM_QUERYITEMTEXT into the caller's memory only when the
// whole range lies in a shared block given to the menu's own process; else
// it writes nothing, answers 0 and the journal gets the line
//   ! process <pid> may not write <n> bytes at <0x%08lX> (menu <hwnd>, message <msg>)
// before the line of the WinSendMsg call itself.
#include <algorithm>
#include <cstring>

#include "journal.h"
#include "pm/pm.h"
#include "sim_ops.h"
#include "shared_memory.h"
#include "sim_state.h"

namespace {

// Whether the menu's process may write len bytes at address; journals the refusal.
bool MenuMayWrite(SimState& s, const SimWindow& menu, ULONG msg, const void* address, std::size_t len) {
  ULONG pid = s.desk.Pid(menu);
  if (MayWriteShared(s.blocks, pid, address, len)) return true;
  Journal([&] { return Format("! process %lu may not write %zu bytes at %s (menu %s, message %s)", (unsigned long)pid, len,
                     JHex((std::uintptr_t)address).c_str(), JHex(menu.hwnd).c_str(), JHex(msg).c_str()); });
  return false;
}

// The answer of menu window `menu` to a menu message.
std::uintptr_t AnswerMenuMessage(SimState& s, SimWindow& menu, ULONG msg, MPARAM mp1, MPARAM mp2) {
  USHORT low = SHORT1FROMMP(mp1), high = SHORT2FROMMP(mp1);
  auto items = [&s](SimWindow& m) -> SimItemList& { return s.desk.MutableItems(m); };
  switch (msg) {
    case MM_QUERYITEMCOUNT:
      return s.desk.Items(menu).size();
    case MM_ITEMIDFROMPOSITION: {
      SHORT pos = (SHORT)low;
      if (pos < 0 || (std::size_t)pos >= s.desk.Items(menu).size()) {
        RecordOutOfRange();
        return MIT_ERROR;
      }
      return s.desk.Items(menu)[(std::size_t)pos].id;
    }
    case MM_QUERYITEM: {
      SimItemRef ref = FindMenuItem(s.desk, menu, low, high != 0);
      if (!ref.menu) return FALSE;
      const SimMenuItem& item = items(*ref.menu)[ref.pos];
      MENUITEM mi{};
      mi.iPosition = (SHORT)ref.pos;
      mi.afStyle = item.style;
      mi.afAttribute = item.attribute;
      mi.id = item.id;
      mi.hwndSubMenu = FindLiveWindow(s.desk, item.submenu) ? item.submenu : 0;
      mi.hItem = item.hItem;
      if (!MenuMayWrite(s, menu, msg, mp2, sizeof mi)) return FALSE;
      std::memcpy(mp2, &mi, sizeof mi);
      return TRUE;
    }
    case MM_QUERYITEMTEXT: {
      // The text is looked for at this level first, then in the sub-menus.
      SimItemRef ref = FindMenuItem(s.desk, menu, low, true);
      if (!ref.menu || high == 0) return 0;
      const std::string& text = s.desk.ItemTexts(items(*ref.menu)[ref.pos]).text;
      std::size_t n = std::min(text.size(), (std::size_t)high - 1);
      // Only the bytes actually written (the text and its zero) must lie in the block.
      if (!MenuMayWrite(s, menu, msg, mp2, n + 1)) return 0;
      std::memcpy(mp2, text.data(), n);
      static_cast<char*>(mp2)[n] = '\0';
      return n;
    }
    case MM_DELETEITEM: {
      SimItemRef ref = FindMenuItem(s.desk, menu, low, high != 0);
      if (!ref.menu) return s.desk.Items(menu).size();
      // PM destroys the deleted item's sub-menu unless something else still holds it.
      DeleteMenuItem(s.desk, *ref.menu, ref.pos);
      s.changed = true;
      return s.desk.Items(*ref.menu).size();
    }
    default:
      return 0;
  }
}

}  // namespace

BOOL SimPostMsg(SimState& s, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  BOOL ok = FALSE;
  if (SimWindow* win = WindowOrError(s, hwnd)) {
    s.desk.MutablePosted(*win).push_back({msg, (std::uint64_t)(std::uintptr_t)mp1, (std::uint64_t)(std::uintptr_t)mp2});
    s.changed = true;
    ok = TRUE;
  }
  return ok;
}

MRESULT SimSendMsg(SimState& s, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::uintptr_t result = 0;
  if (hwnd != HWND_DESKTOP && hwnd != HWND_OBJECT)
    if (SimWindow* win = WindowOrError(s, hwnd))
      // A window that is not a menu answers the menu messages, like all others, with 0.
      if (win->isMenu()) result = AnswerMenuMessage(s, *win, msg, mp1, mp2);
  return (MRESULT)result;
}
