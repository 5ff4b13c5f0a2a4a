// Windows, their relations, texts, positions and states, as the backend's
// table asks for them. Handles are PM's 32-bit values: a window's handle is
// its HWND (Win32 keeps window and menu handles 32 bits wide on 64-bit
// Windows too), PM's HWND_DESKTOP (1) stands for the desktop window, and a
// menu "window" is its menu handle (win_menus.h). Like every header of this
// backend that the table includes, it needs neither windows.h nor PM's
// declarations: the two cannot share a translation unit (both name HWND,
// BOOL, ULONG, MessageBox...). A function that fails records the error
// itself (win_errors.h) and returns its failure value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace w32 {

struct MenuOwners;

// PM's reserved handles, as the Windows side needs them.
constexpr std::uint32_t kDesktop = 1;
constexpr std::uint32_t kObject = 2;
constexpr std::uint32_t kTop = 3;
constexpr std::uint32_t kBottom = 4;

// The immediate children of parent in z-order (top first); false when parent is no window.
bool ListChildren(MenuOwners& owners, std::uint32_t parent, std::vector<std::uint32_t>* children);
// The window text in UTF-8, cut at a character boundary to at most max bytes;
// false when hwnd is no window.
bool WindowText(MenuOwners& owners, std::uint32_t hwnd, std::size_t max, std::string* text);
// The window related to hwnd by PM's QW_ relation cmd; 0 for none (no error);
// false when hwnd is no window or cmd is unknown.
bool RelatedWindow(MenuOwners& owners, std::uint32_t hwnd, std::int32_t cmd, std::uint32_t* related);

// A window's position in PM terms: relative to its parent, origin bottom left.
struct Position {
  std::uint32_t fl = 0;  // PM's SWP_ state bits
  std::int32_t x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t insertBehind = 0;
};
// Fills *pos; false when hwnd is no window.
bool WindowPosition(MenuOwners& owners, std::uint32_t hwnd, Position* pos);
// The child of parent with window id `id`, a menu handle for PM's FID_MENU and
// FID_SYSMENU of a top-level window, or 0 (no error); false when parent is no window.
bool ChildFromId(MenuOwners& owners, std::uint32_t parent, std::uint32_t id, std::uint32_t* child);
// The process and thread that own the window; false when hwnd is no window.
bool WindowProcess(MenuOwners& owners, std::uint32_t hwnd, std::uint32_t* pid, std::uint32_t* tid);

// PM's WinSetWindowPos with PM's SWP_ flags and coordinates.
bool SetPosition(MenuOwners& owners, std::uint32_t hwnd, std::uint32_t insertBehind, std::int32_t x, std::int32_t y, std::int32_t cx,
                 std::int32_t cy, std::uint32_t fl);
// Sets the window text from UTF-8.
bool SetText(MenuOwners& owners, std::uint32_t hwnd, const char* text);
// Brings the window to the foreground.
bool Activate(MenuOwners& owners, std::uint32_t hwnd);
// Makes hwnd system-modal (0: none is).
bool SetSysModal(MenuOwners& owners, std::uint32_t hwnd);
// A rectangle in PM's window coordinates (from the bottom left corner).
struct Rect {
  std::int32_t xLeft, yBottom, xRight, yTop;
};
// Marks the whole window (rect null) or a rectangle of it for repainting.
bool Invalidate(MenuOwners& owners, std::uint32_t hwnd, const Rect* rect, bool children);
// Starts or stops flashing the window's caption and task-bar button.
bool Flash(MenuOwners& owners, std::uint32_t hwnd, bool on);

}  // namespace w32
