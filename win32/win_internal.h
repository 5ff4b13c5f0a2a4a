// What the Windows-side files of the Win32 backend share: handle and text
// conversions, the menu registry and the way to ask a menu's owner.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "menu_wire.h"

namespace w32 {

// The window of a PM handle: HWND_DESKTOP is the desktop window; other
// handles are HWNDs, sign-extended as 64-bit Windows extends them.
HWND Win(std::uint32_t handle);
// The PM handle of a window: the desktop window is HWND_DESKTOP.
std::uint32_t Pm(HWND hwnd);
// Whether handle names an existing window (the desktop included).
bool IsWin(std::uint32_t handle);

// UTF-16 of a text: UTF-8 when it is valid UTF-8, else read as code page 850.
std::wstring Wide(const char* text);
// UTF-8 of a UTF-16 text.
std::string Utf8(const wchar_t* text, std::size_t length);

// Whether the program runs under Wine, which reaches other programs' menus
// and flashes their windows only from inside them.
bool UnderWine();

// A menu that the run handed out as a PM menu window.
struct MenuRef {
  HWND owner = nullptr;  // the window whose menu bar or system menu it is (or holds it)
  bool system = false;   // part of a system menu: its ids are PM's system commands
  bool direct = false;   // reachable from here (IsMenu): asked without the hook library
};
// Remembers menu as a menu window of this run; returns its PM handle.
std::uint32_t RegisterMenu(HMENU menu, const MenuRef& ref);
// The menu behind a PM handle, or null when the run handed out no such menu.
const MenuRef* FindMenu(std::uint32_t handle);

// Has op carried out on menu (a menu of ref.owner's process), directly or
// by the owner through the hook library. False, with the error recorded,
// when the owner could not be asked or did not answer.
bool AskMenu(const MenuRef& ref, MenuOp op, unsigned flags, unsigned arg, std::uint32_t menu, unsigned textSize,
             Reply* reply);

// Whether the thread that owns the top-level window hwnd has stopped handling its messages.
bool Hung(HWND hwnd);

}  // namespace w32
