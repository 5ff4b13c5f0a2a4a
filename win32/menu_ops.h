// The menu operations on a menu of this process, answered as a PM menu
// window answers its menu messages. The backend uses them on menus that it
// can reach itself (IsMenu says so: on Windows, any menu); the hook library
// uses the same code inside a menu's owner, where Wine keeps the menus.
#pragma once

#include <windows.h>

#include <cstddef>

#include "menu_wire.h"

namespace w32 {

// Carries out op on menu, a menu of this process: flags are MenuFlag bits,
// arg the item id or position, textSize the room for a text with its zero.
// owner is the window whose menu bar or system menu this is (redrawn after a
// deletion; the window flashed by kOpFlash). Fills reply, serial aside.
void AnswerMenuOp(HWND owner, MenuOp op, unsigned flags, unsigned arg, HMENU menu, unsigned textSize, Reply* reply);

// Flashes hwnd's caption and taskbar button (on) or stops it; under Wine
// only for a window of this process.
void FlashCaption(HWND hwnd, bool on);

// The menu handle of a 32-bit value (handles are sign-extended on 64-bit Windows).
inline HMENU MenuOf(std::uint32_t value) { return (HMENU)(INT_PTR)(std::int32_t)value; }
// The 32-bit value of a menu handle.
inline std::uint32_t ValueOf(HMENU menu) { return (std::uint32_t)(UINT_PTR)menu; }

}  // namespace w32
