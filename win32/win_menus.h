// The menus of a run as PM menu windows: handed out by ChildFromId
// (win_windows.h) for FID_MENU and FID_SYSMENU, answering PM's menu messages.
// Also the set-up of a run, which is the menus' (the helper window that
// receives the answers of menu owners, the hooks in them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace w32 {

struct MenuOwners;
// The menus of a run, made at its start (NewMenuOwners); their end unhooks
// the owners and destroys the helper window, as Stop does.
struct MenuOwnersEnd {
  void operator()(MenuOwners* owners) const;
};
using RunMenus = std::unique_ptr<MenuOwners, MenuOwnersEnd>;
RunMenus NewMenuOwners();

// Gets the Windows side ready for a run (the helper window that receives the
// menu owners' answers); false with the error's id and message when it cannot.
bool Start(MenuOwners& owners, std::uint32_t* id, std::string* message);
// Releases what the run set up: the hooks in menu owners, the helper window.
void Stop(MenuOwners& owners);

// Whether hwnd is a menu handle that this run has handed out.
bool IsMenuHandle(MenuOwners& owners, std::uint32_t hwnd);
// One menu item as PM's MENUITEM lays it out (16 bytes).
struct MenuItem {
  std::int16_t position;
  std::uint16_t style;
  std::uint16_t attribute;
  std::uint16_t id;
  std::uint32_t subMenu;
  std::uint32_t item;
};
static_assert(sizeof(MenuItem) == 16, "MenuItem is laid out as PM's MENUITEM");

// Whether process pid may write length bytes at address (into a block given to it).
using MayWrite = std::function<bool(std::uint32_t pid, const void* address, std::size_t length)>;
// Answers PM menu message msg to menu as a PM menu window does. The answer of
// MM_QUERYITEM and MM_QUERYITEMTEXT is copied to the caller's address mp2
// only when mayWrite says that the menu's process may write there.
std::uintptr_t MenuMessage(MenuOwners& owners, std::uint32_t menu, std::uint32_t msg, std::uintptr_t mp1, void* mp2,
                           const MayWrite& mayWrite);

}  // namespace w32
