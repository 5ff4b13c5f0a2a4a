// The run's menus and their levels' handles (menu_book.h).
#include "menu_book.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "common/utf8_cut.h"
#include "error_record.h"
#include "journal.h"
#include "x11_errors.h"

namespace {

constexpr HWND kMenuHandleBase = 0x80000000;

// The level that a handle names; null, with the invalid-window error, for none.
const linuxmenu::MenuLevel* LevelOf(const MenuBook& book, HWND hwnd) {
  if (!IsMenuHandle(book, hwnd)) {
    RecordInvalidWindow();
    return nullptr;
  }
  const auto& [menu, level] = book.levels[hwnd - kMenuHandleBase];
  return &menu->tree.levels[(std::size_t)level];
}

// The handle of the level that item opens, 0 for none.
HWND SubMenuHandle(const MenuBook& book, HWND menu, const linuxmenu::MenuItem& item) {
  if (item.subMenu < 0) return 0;
  return book.levels[menu - kMenuHandleBase].first->firstHandle + (HWND)item.subMenu;
}

// The first item with id in the level at handle, then, when deep, in its
// sub-menus depth first, each level searched once (a sub-menu may open an
// enclosing one). The handle of the level where it was found goes to *where.
const linuxmenu::MenuItem* FindItem(const MenuBook& book, HWND handle, USHORT id, bool deep, HWND* where, std::vector<HWND>* seen) {
  seen->push_back(handle);
  const linuxmenu::MenuLevel* level = LevelOf(book, handle);
  for (const linuxmenu::MenuItem& item : level->items)
    if (item.id == id) {
      *where = handle;
      return &item;
    }
  if (!deep) return nullptr;
  for (const linuxmenu::MenuItem& item : level->items) {
    HWND sub = SubMenuHandle(book, handle, item);
    if (sub == 0 || std::find(seen->begin(), seen->end(), sub) != seen->end()) continue;
    if (const linuxmenu::MenuItem* found = FindItem(book, sub, id, true, where, seen)) return found;
  }
  return nullptr;
}

// The item's position in its level.
SHORT PositionOf(const MenuBook& book, HWND handle, const linuxmenu::MenuItem* item) {
  return (SHORT)(item - LevelOf(book, handle)->items.data());
}

}  // namespace

BookedMenu* BookMenu(MenuBook& book, std::uint32_t window) {
  if (window != 0)
    for (auto& m : book.menus)
      if (m->window == window) return m.get();
  book.menus.push_back(std::make_unique<BookedMenu>());
  BookedMenu* menu = book.menus.back().get();
  menu->window = window;
  return menu;
}

void BookLevels(MenuBook& book, BookedMenu* menu) {
  menu->firstHandle = kMenuHandleBase + (HWND)book.levels.size();
  for (std::size_t i = 0; i < menu->tree.levels.size(); ++i) book.levels.push_back({menu, (int)i});
}

HWND AdoptMenu(MenuBook& book, linuxmenu::MenuTree tree, PID pid) {
  BookedMenu* menu = BookMenu(book, 0);
  menu->pid = pid;
  menu->read = true;
  menu->tree = std::move(tree);
  BookLevels(book, menu);
  return menu->firstHandle;
}

bool IsMenuHandle(const MenuBook& book, HWND hwnd) { return hwnd >= kMenuHandleBase && hwnd - kMenuHandleBase < book.levels.size(); }

const BookedMenu* BookedMenuOf(const MenuBook& book, HWND hwnd) {
  return IsMenuHandle(book, hwnd) ? book.levels[hwnd - kMenuHandleBase].first : nullptr;
}

MRESULT AnswerMenuMessage(const MenuBook& book, HWND menu, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const linuxmenu::MenuLevel* level = LevelOf(book, menu);
  if (!level) return 0;
  USHORT low = SHORT1FROMMP(mp1), high = SHORT2FROMMP(mp1);
  std::vector<HWND> seen;
  HWND where = 0;
  switch (msg) {
    case MM_QUERYITEMCOUNT:
      return MRFROMLONG((ULONG)level->items.size());
    case MM_ITEMIDFROMPOSITION: {
      SHORT position = (SHORT)low;
      if (position < 0 || (std::size_t)position >= level->items.size()) {
        RecordPmError(kErrOutOfRange, "Parameter out of range");
        return MRFROMLONG(MIT_ERROR);
      }
      return MRFROMLONG(level->items[(std::size_t)position].id);
    }
    case MM_QUERYITEM: {
      const linuxmenu::MenuItem* item = FindItem(book, menu, low, high != 0, &where, &seen);
      if (!item || !mp2) return MRFROMLONG(FALSE);
      MENUITEM record{};
      record.iPosition = PositionOf(book, where, item);
      record.afStyle = item->style;
      record.afAttribute = item->attribute;
      record.id = item->id;
      record.hwndSubMenu = SubMenuHandle(book, where, *item);
      std::memcpy(mp2, &record, sizeof record);
      return MRFROMLONG(TRUE);
    }
    case MM_QUERYITEMTEXT: {
      // The text is looked for at this level first, then in the sub-menus.
      const linuxmenu::MenuItem* item = FindItem(book, menu, low, true, &where, &seen);
      if (!item || high == 0 || !mp2) return 0;
      std::size_t n = Utf8CutLength(item->text, (std::size_t)high - 1);
      std::memcpy(mp2, item->text.data(), n);
      static_cast<char*>(mp2)[n] = '\0';
      return MRFROMLONG((ULONG)n);
    }
    case MM_DELETEITEM:
      // Nothing is removed: no export lets another program change a menu.
      RecordPmError(kErrX11MenuReadOnly, kMenuReadOnlyMessage);
      Journal([&] {
        return "! x11: item " + JHex(low) + " of menu " + JHex(menu) + " not removed: " + kMenuReadOnlyMessage;
      });
      return MRFROMLONG((ULONG)level->items.size());
    default:
      return 0;
  }
}
