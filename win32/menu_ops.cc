// Reading and changing a menu of this process in PM's terms: PM's item ids
// (a system menu's commands with PM's numbers), PM's item record, item texts
// in UTF-8 with PM's mnemonic mark '~' in place of Win32's '&'.
//
// A Win32 item that opens a sub-menu often has no id of its own (0, -1 or
// its sub-menu's handle), while PM gives every item an id and finds items by
// it. Such an item gets the id 0xFF00 + its position (positions below 256),
// computed afresh at every question, so that it names the same item for as
// long as the menu stays as it is.
#include "menu_ops.h"

#include <string>

#include "common/utf8_cut.h"
#include "sys_commands.h"

namespace w32 {
namespace {

// PM's item style and attribute bits that a Win32 item can have.
constexpr std::uint16_t kMisText = 0x0001, kMisBitmap = 0x0002, kMisSeparator = 0x0004, kMisOwnerDraw = 0x0008,
                        kMisSubMenu = 0x0010, kMisSysCommand = 0x0040, kMisBreak = 0x0400,
                        kMisBreakSeparator = 0x0800;
constexpr std::uint16_t kMiaChecked = 0x2000, kMiaDisabled = 0x4000, kMiaHilited = 0x8000;
constexpr std::uint16_t kNoItem = 0xFFFF;  // PM's MIT_ERROR
// Sub-menus nested deeper than this are not searched (a menu can hold itself).
constexpr int kMaxDepth = 32;

// What one item is, as GetMenuItemInfoW tells it.
struct ItemInfo {
  MENUITEMINFOW mi;
  std::uint16_t id;
};

// Reads the item at pos; false when there is none.
bool ReadItem(HMENU menu, int pos, bool system, ItemInfo* info) {
  MENUITEMINFOW& mi = info->mi;
  mi = MENUITEMINFOW{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STATE | MIIM_BITMAP;
  if (!GetMenuItemInfoW(menu, (UINT)pos, TRUE, &mi)) return false;
  bool noOwnId = mi.wID == 0 || mi.wID == 0xFFFFFFFFu || mi.wID == ValueOf(mi.hSubMenu);
  if (mi.hSubMenu && noOwnId && pos < 256) info->id = (std::uint16_t)(0xFF00 + pos);
  else info->id = system ? PmSysCommand((std::uint16_t)mi.wID) : (std::uint16_t)mi.wID;
  return true;
}

// Where an item was found.
struct Found {
  HMENU menu = nullptr;
  int pos = -1;
};

// The first item with PM id `id` at this level, then (subMenus) in the sub-menus, depth first.
Found FindItem(HMENU menu, std::uint16_t id, bool subMenus, bool system, int depth) {
  int count = GetMenuItemCount(menu);
  ItemInfo info;
  for (int pos = 0; pos < count; ++pos)
    if (ReadItem(menu, pos, system, &info) && info.id == id) return {menu, pos};
  if (subMenus && depth < kMaxDepth)
    for (int pos = 0; pos < count; ++pos)
      if (ReadItem(menu, pos, system, &info) && info.mi.hSubMenu) {
        Found f = FindItem(info.mi.hSubMenu, id, true, system, depth + 1);
        if (f.menu) return f;
      }
  return {};
}

// The item's text in UTF-8, '&' turned into PM's '~' and "&&" into '&'.
std::string ItemText(HMENU menu, int pos) {
  wchar_t wide[kReplyText];
  int n = GetMenuStringW(menu, (UINT)pos, wide, (int)(sizeof wide / sizeof wide[0]), MF_BYPOSITION);
  std::wstring marked;
  for (int i = 0; i < n; ++i) {
    if (wide[i] == L'&') {
      if (i + 1 < n && wide[i + 1] == L'&') ++i;
      else {
        marked += L'~';
        continue;
      }
    }
    marked += wide[i];
  }
  std::string text;
  if (!marked.empty()) {
    int len = WideCharToMultiByte(CP_UTF8, 0, marked.data(), (int)marked.size(), nullptr, 0, nullptr, nullptr);
    text.resize(len > 0 ? (std::size_t)len : 0);
    if (len > 0) WideCharToMultiByte(CP_UTF8, 0, marked.data(), (int)marked.size(), text.data(), len, nullptr, nullptr);
  }
  return text;
}

// Fills the item record part of reply.
void FillRecord(HMENU menu, int pos, bool system, Reply* reply) {
  ItemInfo info;
  if (!ReadItem(menu, pos, system, &info)) return;
  const MENUITEMINFOW& mi = info.mi;
  std::uint16_t style = 0;
  if (mi.fType & MFT_SEPARATOR) style |= kMisSeparator;
  else if (mi.fType & MFT_OWNERDRAW) style |= kMisOwnerDraw;
  else if ((mi.fType & MFT_BITMAP) || mi.hbmpItem) style |= kMisBitmap;
  else style |= kMisText;
  if (mi.hSubMenu) style |= kMisSubMenu;
  if (system) style |= kMisSysCommand;
  if (mi.fType & MFT_MENUBREAK) style |= kMisBreak;
  if (mi.fType & MFT_MENUBARBREAK) style |= kMisBreakSeparator;
  std::uint16_t attribute = 0;
  if (mi.fState & MFS_CHECKED) attribute |= kMiaChecked;
  if (mi.fState & MFS_DISABLED) attribute |= kMiaDisabled;
  if (mi.fState & MFS_HILITE) attribute |= kMiaHilited;
  reply->position = (std::int16_t)pos;
  reply->style = style;
  reply->attribute = attribute;
  reply->id = info.id;
  reply->subMenu = ValueOf(mi.hSubMenu);
  // A bitmap item's handle: the old-style bitmap in the type data, else the item bitmap.
  HBITMAP bitmap = mi.hbmpItem;
  if (mi.fType & MFT_BITMAP) {
    MENUITEMINFOW typed{};
    typed.cbSize = sizeof typed;
    typed.fMask = MIIM_TYPE;
    if (GetMenuItemInfoW(menu, (UINT)pos, TRUE, &typed)) bitmap = (HBITMAP)typed.dwTypeData;
  }
  reply->item = (std::uint32_t)(UINT_PTR)bitmap;
}

}  // namespace

void FlashCaption(HWND hwnd, bool on) {
  FLASHWINFO fw{};
  fw.cbSize = sizeof fw;
  fw.hwnd = hwnd;
  fw.dwFlags = on ? FLASHW_ALL | FLASHW_TIMERNOFG : FLASHW_STOP;
  FlashWindowEx(&fw);  // its result is the caption's former state, not a success
}

void AnswerMenuOp(HWND owner, MenuOp op, unsigned flags, unsigned arg, HMENU menu, unsigned textSize, Reply* reply) {
  bool system = flags & kFlagSystem, subMenus = flags & kFlagSubMenus;
  reply->ok = 0;
  reply->value = 0;
  reply->text[0] = '\0';
  switch (op) {
    case kOpCount: {
      int count = GetMenuItemCount(menu);
      if (count >= 0) reply->ok = 1, reply->value = (std::uint64_t)count;
      return;
    }
    case kOpIdAt: {
      ItemInfo info;
      reply->value = kNoItem;
      if (ReadItem(menu, (int)(std::int16_t)arg, system, &info)) reply->ok = 1, reply->value = info.id;
      return;
    }
    case kOpItem: {
      Found f = FindItem(menu, (std::uint16_t)arg, subMenus, system, 0);
      if (f.menu) {
        FillRecord(f.menu, f.pos, system, reply);
        reply->ok = 1;
        reply->value = 1;
      }
      return;
    }
    case kOpText: {
      // PM looks for a text at this level first, then in the sub-menus.
      Found f = FindItem(menu, (std::uint16_t)arg, true, system, 0);
      if (!f.menu || textSize == 0) return;
      std::string text = ItemText(f.menu, f.pos);
      std::size_t room = (textSize < kReplyText ? textSize : kReplyText) - 1;
      std::size_t n = Utf8CutLength(text.data(), text.size(), room);
      text.copy(reply->text, n);
      reply->text[n] = '\0';
      reply->ok = 1;
      reply->value = n;
      return;
    }
    case kOpDelete: {
      Found f = FindItem(menu, (std::uint16_t)arg, subMenus, system, 0);
      if (!f.menu) {
        int count = GetMenuItemCount(menu);
        reply->value = count > 0 ? (std::uint64_t)count : 0;
        return;
      }
      if (!DeleteMenu(f.menu, (UINT)f.pos, MF_BYPOSITION)) return;
      // A menu bar shows a deletion only when it is drawn again.
      if (owner) DrawMenuBar(owner);
      int count = GetMenuItemCount(f.menu);
      reply->ok = 1;
      reply->value = count > 0 ? (std::uint64_t)count : 0;
      return;
    }
    case kOpSysMenu: {
      HMENU sys = GetSystemMenu(owner, FALSE);
      if (sys) reply->ok = 1, reply->value = ValueOf(sys);
      return;
    }
    case kOpFlash:
      FlashCaption(owner, arg != 0);
      reply->ok = 1;
      return;
  }
}

}  // namespace w32
