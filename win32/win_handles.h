// PM handles and Win32 windows, for the files of this backend that include
// windows.h.
#pragma once

#include <windows.h>

#include <cstdint>

namespace w32 {

// The window of a PM handle: HWND_DESKTOP is the desktop window; other
// handles are HWNDs, sign-extended as 64-bit Windows extends them.
HWND Win(std::uint32_t handle);
// The PM handle of a window: the desktop window is HWND_DESKTOP.
std::uint32_t Pm(HWND hwnd);
// Whether handle names an existing window (the desktop included).
bool IsWin(std::uint32_t handle);
// Whether the thread that owns the top-level window hwnd has stopped handling its messages.
bool Hung(HWND hwnd);
// Whether the program runs under Wine, which reaches other programs' menus
// and flashes their windows only from inside them.
bool UnderWine();

}  // namespace w32
