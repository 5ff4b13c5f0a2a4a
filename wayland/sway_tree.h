// sway's layout tree (the answer to GET_TREE) as the windows that PM's
// desktop has: every view of every output and workspace, the scratchpad's
// included, in sway's focus order (most recent first), with the facts that
// the queries and the changes need. Built from the answer's text alone, so
// that any answer, however faulty, gives a tree or a reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A rectangle in sway's layout coordinates (origin top left, y downwards).
struct SwayRect {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
};

// What HIDE remembers of a window in its mark, so that SHOW (of this or a
// later run) puts it back: tiled or floating, its workspace's number, and a
// floating container's place and size (title bar and borders included).
struct HiddenPlace {
  std::int64_t con = 0;
  bool floating = false;
  std::int64_t workspace = -1;  // -1: a named workspace, not put back
  SwayRect container;
};

// PM's handle of a window is its container id plus this, as sway gives small
// ids (from 1) that would be PM's reserved handles (HWND_DESKTOP, HWND_TOP, ...).
constexpr std::int64_t kSwayHandleBase = 0x10000;

// One view: a Wayland or an X11 window.
struct SwayWindow {
  std::int64_t id = 0;        // the container id: the PM handle less kSwayHandleBase
  std::string title;          // valid UTF-8 (faulty bytes of sway's answer became U+FFFD)
  std::uint32_t pid = 0;
  bool x11 = false;           // an Xwayland window
  std::uint32_t xWindow = 0;  // its X window id
  std::uint32_t transientFor = 0;  // the X window it is transient for
  std::int64_t owner = 0;     // the container id of that window, 0 for none
  bool floating = false;
  bool focused = false;
  bool urgent = false;
  bool fullscreen = false;
  bool inScratchpad = false;  // hidden in sway's scratchpad
  std::int64_t workspace = -1;  // the number of its workspace, -1 for a named one
  SwayRect content;           // the window's own area, without sway's title bar and borders
  SwayRect container;         // the floating container's area that move and resize act on
  std::vector<std::string> marks;
  bool hiddenByUs = false;    // carries our mark (see HiddenMark) for its own id
  std::string ourMark;        // that mark as sway has it
  HiddenPlace hidden;
};

// The desktop as one GET_TREE answer shows it.
struct SwayTree {
  SwayRect bounds;  // the layout's bounding box: the root's rectangle
  std::vector<SwayWindow> windows;
};

// Builds the tree from GET_TREE's answer; false with *error set when the
// answer is no JSON object with a rectangle. Nodes or fields of the wrong
// kind are passed over, nesting beyond a sane depth is not followed.
bool ParseSwayTree(const std::string& answer, SwayTree* tree, std::string* error);

// The mark that HIDE puts on a window: "_tembrial_hidden:" and the fields
// of place, in digits, colons and letters only.
std::string HiddenMark(const HiddenPlace& place);
// Reads one of our marks back; false for any other mark.
bool ReadHiddenMark(const std::string& mark, HiddenPlace* place);
