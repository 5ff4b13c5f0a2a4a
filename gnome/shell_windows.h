// The windows of GNOME Shell as one run sees them: the facts that the
// extension's List gives, with PM handles derived from the shell's window
// ids and places turned into PM's coordinates. Nothing here talks to the bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pm/pm.h"

// A rectangle in the shell's coordinates: origin at the top left of the monitors' bounding box, y downwards.
struct ShellRect {
  LONG x = 0, y = 0, width = 0, height = 0;
};

// The state bits of the interface (List and the state changes answer them).
constexpr std::uint32_t kShellMinimized = 1;
constexpr std::uint32_t kShellMaximizedH = 2;
constexpr std::uint32_t kShellMaximizedV = 4;
constexpr std::uint32_t kShellFocused = 8;
constexpr std::uint32_t kShellAbove = 16;
constexpr std::uint32_t kShellFullscreen = 32;
constexpr std::uint32_t kShellX11 = 64;
constexpr std::uint32_t kShellAttention = 128;
// What mutter would refuse the window (!can_minimize(), !can_maximize()): known ahead, so a capture keeps it.
constexpr std::uint32_t kShellNoMinimize = 256;
constexpr std::uint32_t kShellNoMaximize = 512;

// One window that the shell lists.
struct ShellWindow {
  std::uint64_t id = 0;     // meta_window's id: lasts while the window lives
  std::string title;        // UTF-8, cut to kMaxTitleBytes
  std::string wmClass;
  PID pid = 0;
  std::uint64_t owner = 0;  // the id of the window it is transient for, 0 for none
  std::uint32_t xid = 0;    // the X window of an X11 client, 0 for a Wayland one
  ShellRect frame;          // the frame as the user sees it
  std::uint32_t state = 0;  // the bits above
  HWND handle = 0;          // derived by AssignShellHandles
};

// What one List holds: the bounding box and the windows, top first.
struct ShellDesktop {
  LONG width = 0, height = 0;
  std::vector<ShellWindow> windows;
};

// The longest title kept (cut on a character boundary), and the most windows taken from one answer.
constexpr std::size_t kMaxTitleBytes = 4096;
constexpr std::size_t kMaxWindows = 65536;

// The handle that a window id gives before a clash: 0x40000000 plus the id's
// low 30 bits. mutter numbers its windows one after another, so that the
// live windows' low bits differ; the range is clear of PM's reserved
// handles, the anchor block, the queue and the menu handles (0x80000000 up).
HWND HandleFromShellId(std::uint64_t id);
// Gives every window its handle: HandleFromShellId, a clash resolved in the
// ids' order (the smaller id keeps the value, the next takes the next free
// one in the range, wrapping within it), so that the same windows get the
// same handles in every run.
void AssignShellHandles(std::vector<ShellWindow>* windows);

// The window's place in PM's coordinates: x from the box's left, y from its
// bottom up to the frame's bottom edge, the frame's size.
SWP PmPlaceOf(const ShellRect& frame, LONG boxHeight);
// The frame rectangle that puts the frame's bottom left corner at PM's (x, y), the size kept.
ShellRect FrameForMove(const ShellRect& frame, LONG boxHeight, LONG x, LONG y);
// The frame rectangle of size cx by cy whose bottom left corner stays where it is.
ShellRect FrameForSize(const ShellRect& frame, LONG cx, LONG cy);
