// A child window's id on Win32, for the files of this backend that cannot
// include windows.h.
#pragma once

#include <cstdint>

namespace w32 {

struct MenuOwners;

// The control id of the child window hwnd (GetDlgCtrlID), by which
// ChildFromId finds it; 0 for a top-level window, a menu or a gone window.
std::uint32_t ChildId(MenuOwners& owners, std::uint32_t hwnd);

}  // namespace w32
