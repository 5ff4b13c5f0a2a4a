// How the backend asks a menu's owner about its menus, and how the answer
// comes back. Under Wine a menu can be read and changed only by the process
// that owns it, so the backend hooks its hook library (tembrial-hook.dll)
// into the owner's thread and sends the owner's window the registered message
// kRequestMessage; the hook sees it before the window does, answers it with
// the same menu code that the backend uses on menus it can reach itself
// (menu_ops.h), and sends the answer back to the backend's helper window as
// WM_COPYDATA, while the backend is still waiting in its SendMessage.
//
// The request travels in the message's two parameters:
//   wParam: bits 0-7 the operation, 8-15 the flags, 16-31 the item id or
//           position, 32-63 the menu handle;
//   lParam: bits 0-31 the helper window, 32-47 the text size, 48-63 the serial.
// The answer is a Reply, its serial that of the request, sent with the
// window asked as WM_COPYDATA's wParam.
#pragma once

#include <cstdint>

namespace w32 {

// The registered message of a request, and the library that answers it.
inline constexpr wchar_t kRequestMessage[] = L"TEMBRIAL menu request";
inline constexpr wchar_t kHookLibrary[] = L"tembrial-hook.dll";
// The window class of the backend's helper window, which takes the answers:
// the library answers only a window of this class.
inline constexpr wchar_t kHelperClass[] = L"TEMBRIAL answers";
// The name under which the library exports its hook procedure.
inline constexpr char kHookProcedure[] = "TembrialMenuHook";
// WM_COPYDATA's dwData of an answer.
constexpr std::uint32_t kReplyMagic = 0x544D4252;

enum MenuOp : std::uint8_t {
  kOpCount = 1,     // number of items
  kOpIdAt = 2,      // id of the item at a position
  kOpItem = 3,      // the item record of an id
  kOpText = 4,      // the item text of an id
  kOpDelete = 5,    // delete the item of an id, then redraw the menu bar
  kOpSysMenu = 6,   // the handle of the window's system menu
  kOpFlash = 7,     // flash (id 1) or stop flashing (id 0) the window
};

enum MenuFlag : std::uint8_t {
  kFlagSubMenus = 0x01,  // search the sub-menus too
  kFlagSystem = 0x02,    // the menu is a system menu: its ids are translated
};

// The largest item text an answer carries, in bytes with the zero.
constexpr unsigned kReplyText = 512;

// One answer.
struct Reply {
  std::uint32_t serial;
  std::uint32_t ok;      // 1: the operation was done; 0: the menu or item does not exist
  std::uint64_t value;   // count, id, text length, remaining items or menu handle
  std::int16_t position; // the item record, laid out as PM's MENUITEM
  std::uint16_t style;
  std::uint16_t attribute;
  std::uint16_t id;
  std::uint32_t subMenu;
  std::uint32_t item;
  char text[kReplyText];  // UTF-8 with PM's mnemonic marks, zero-ended
};

// The request's parameters, packed and unpacked.
inline std::uint64_t PackW(MenuOp op, std::uint8_t flags, std::uint16_t arg, std::uint32_t menu) {
  return (std::uint64_t)op | (std::uint64_t)flags << 8 | (std::uint64_t)arg << 16 | (std::uint64_t)menu << 32;
}
inline std::uint64_t PackL(std::uint32_t helper, std::uint16_t textSize, std::uint16_t serial) {
  return (std::uint64_t)helper | (std::uint64_t)textSize << 32 | (std::uint64_t)serial << 48;
}

}  // namespace w32
