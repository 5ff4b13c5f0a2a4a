// The Windows side of the Win32 backend, as the backend's table sees it.
// Windows' own header and PM's declarations cannot share a translation unit
// (both name HWND, BOOL, ULONG, MessageBox...), so the table (win32_backend.cc)
// speaks PM and calls these functions, which speak plain integers and are
// defined in the files that include windows.h. Handles are PM's 32-bit values:
// a window's handle is its HWND (Win32 keeps window and menu handles 32 bits
// wide on 64-bit Windows too), PM's HWND_DESKTOP (1) stands for the desktop
// window, and a menu "window" is its menu handle (below). A function that
// fails records the error itself (win_errors.h) and returns its failure value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace w32 {

// PM's reserved handles, as the Windows side needs them.
constexpr std::uint32_t kDesktop = 1;
constexpr std::uint32_t kObject = 2;
constexpr std::uint32_t kTop = 3;
constexpr std::uint32_t kBottom = 4;

// Gets the Windows side ready for a run (the helper window that receives the
// menu owners' answers); false with the error's id and message when it cannot.
bool Start(std::uint32_t* id, std::string* message);
// Releases what the run set up: the hooks in menu owners, the helper window.
void Stop();

// The immediate children of parent in z-order (top first); false when parent is no window.
bool ListChildren(std::uint32_t parent, std::vector<std::uint32_t>* children);
// The window text in UTF-8, cut at a character boundary to at most max bytes;
// false when hwnd is no window.
bool WindowText(std::uint32_t hwnd, std::size_t max, std::string* text);
// The window related to hwnd by PM's QW_ relation cmd; 0 for none (no error);
// false when hwnd is no window or cmd is unknown.
bool RelatedWindow(std::uint32_t hwnd, std::int32_t cmd, std::uint32_t* related);

// A window's position in PM terms: relative to its parent, origin bottom left.
struct Position {
  std::uint32_t fl = 0;  // PM's SWP_ state bits
  std::int32_t x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t insertBehind = 0;
};
// Fills *pos; false when hwnd is no window.
bool WindowPosition(std::uint32_t hwnd, Position* pos);
// The child of parent with window id `id`, a menu handle for PM's FID_MENU and
// FID_SYSMENU of a top-level window, or 0 (no error); false when parent is no window.
bool ChildFromId(std::uint32_t parent, std::uint32_t id, std::uint32_t* child);
// The process and thread that own the window; false when hwnd is no window.
bool WindowProcess(std::uint32_t hwnd, std::uint32_t* pid, std::uint32_t* tid);

// PM's WinSetWindowPos with PM's SWP_ flags and coordinates.
bool SetPosition(std::uint32_t hwnd, std::uint32_t insertBehind, std::int32_t x, std::int32_t y, std::int32_t cx,
                 std::int32_t cy, std::uint32_t fl);
// Sets the window text from UTF-8.
bool SetText(std::uint32_t hwnd, const char* text);
// Brings the window to the foreground.
bool Activate(std::uint32_t hwnd);
// Makes hwnd system-modal (0: none is).
bool SetSysModal(std::uint32_t hwnd);
// Sets PM system value `index`.
bool SetSysValue(std::int32_t index, std::int32_t value);
// Marks the whole window (rect null) or a PM rectangle of it for repainting.
struct Rect {
  std::int32_t xLeft, yBottom, xRight, yTop;
};
bool Invalidate(std::uint32_t hwnd, const Rect* rect, bool children);
// Starts or stops flashing the window's caption and task-bar button.
bool Flash(std::uint32_t hwnd, bool on);

// Posts PM message msg, translated to its Win32 counterpart.
bool Post(std::uint32_t hwnd, std::uint32_t msg, std::uintptr_t mp1, std::uintptr_t mp2);
// Whether hwnd is a menu handle that this run has handed out.
bool IsMenuHandle(std::uint32_t hwnd);
// Sends PM message msg to a window that is not a menu, translated; its answer.
std::uintptr_t Send(std::uint32_t hwnd, std::uint32_t msg, std::uintptr_t mp1, std::uintptr_t mp2);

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

// The PM menu messages, answered as a PM menu window answers them. The
// answer of MM_QUERYITEM and MM_QUERYITEMTEXT is copied to the caller's
// address only when MayWrite says that the menu's process may write there.
using MayWrite = bool (*)(std::uint32_t pid, const void* address, std::size_t length);
std::uintptr_t MenuMessage(std::uint32_t menu, std::uint32_t msg, std::uintptr_t mp1, void* mp2, MayWrite mayWrite);

// Shows a message box (UTF-8 texts, PM's MB_ style); PM's id of the button pressed, 0 on failure.
std::uint32_t ShowMessageBox(const char* text, const char* caption, std::uint32_t style);
// Sounds the speaker; PM's return code.
std::uint32_t Beep(std::uint32_t frequency, std::uint32_t duration);
// A block of committed read-write memory in this process, or null.
void* AllocateBlock(std::size_t size);
// Whether pid names a running process.
bool ProcessExists(std::uint32_t pid);

}  // namespace w32
