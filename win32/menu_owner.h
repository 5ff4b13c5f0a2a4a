// The menus that the run has handed out, and how to reach them: directly
// where IsMenu accepts the menu here (on Windows, every menu; under Wine,
// only this process's), else by asking the menu's owner through the hook
// library (menu_wire.h), whose answers a helper window of this process takes in.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <set>

#include "menu_wire.h"

namespace w32 {

// A menu that the run handed out as a PM menu window.
struct MenuRef {
  HWND owner = nullptr;  // the window whose menu bar or system menu it is (or holds it)
  bool system = false;   // part of a system menu: its ids are PM's system commands
  bool direct = false;   // reachable from here (IsMenu): asked without the hook library
};
// The menus of one run (held by the run's state, at a fixed address: the
// helper window answers into it) and what reaching their owners took.
struct MenuOwners {
  // The menus handed out, by PM handle.
  std::map<std::uint32_t, MenuRef> registry;
  // The hook library in this process and its hook procedure.
  HMODULE library = nullptr;
  HOOKPROC hookProc = nullptr;
  // The hooks set in owners' threads, by thread.
  std::map<DWORD, HHOOK> hooks;
  // The threads that let a request go unanswered: asked again, they would
  // cost the whole wait again for every item of a menu.
  std::set<DWORD> silent;
  // The helper window that receives the answers, the window asked by the
  // request in flight, the answer and whether it came.
  HWND helper = nullptr;
  UINT requestMessage = 0;
  HWND asked = nullptr;
  std::uint16_t serial = 0;
  Reply reply{};
  bool answered = false;
};

// Remembers menu as a menu window of this run; returns its PM handle.
std::uint32_t RegisterMenu(MenuOwners& owners, HMENU menu, const MenuRef& ref);
// The menu behind a PM handle, or null when the run handed out no such menu.
const MenuRef* FindMenu(MenuOwners& owners, std::uint32_t handle);
// Whether a menu handle that owner's process names in an answer may be
// handed out as a menu of owner: not when it is no handle, names a window
// or a menu handed out for another owner (window and menu handles come from
// one table, so a real menu handle is neither).
bool MayHandOut(MenuOwners& owners, std::uint32_t handle, HWND owner);

// Has op carried out on menu (a menu of ref.owner's process), directly or
// by the owner through the hook library. False, with the error recorded,
// when the owner could not be asked or did not answer.
bool AskMenu(MenuOwners& owners, const MenuRef& ref, MenuOp op, unsigned flags, unsigned arg, std::uint32_t menu, unsigned textSize,
             Reply* reply);

// Makes the helper window that receives the owners' answers; false with the Win32 error code.
bool OpenMenuOwners(MenuOwners& owners, DWORD* error);
// Unhooks the owners, forgets the run's menus and destroys the helper window.
void CloseMenuOwners(MenuOwners& owners);

}  // namespace w32
