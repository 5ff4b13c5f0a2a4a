// The windows of KWin as one run sees them: the facts that the run's script
// reports, parsed without trusting them, with PM handles derived from KWin's
// window ids and places turned into PM's coordinates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pm/pm.h"

// A rectangle in KWin's coordinates: origin at the top left, y downwards.
struct KwinRect {
  LONG x = 0, y = 0, width = 0, height = 0;
};

// One window that KWin manages, as the script reported it.
struct KwinWindow {
  std::string id;          // KWin's internalId, "{uuid}", checked by KwinIdIsWellFormed
  std::string caption;     // the title, UTF-8
  std::string ownerId;     // transientFor's internalId, or empty
  PID pid = 0;
  std::int64_t stacking = 0;  // KWin's stackingOrder: larger is nearer the top
  KwinRect client;         // the window without KWin's decoration
  KwinRect frame;          // the window with it
  bool minimized = false, active = false, keepAbove = false, attention = false, maximizable = false;
  std::uint32_t x11Window = 0;  // the X window id of an Xwayland window, 0 for a Wayland one
  HWND handle = 0;         // derived by AssignHandles
};

// What one report holds: the screens' bounding box and the windows, top first.
struct KwinDesktop {
  KwinRect screens;
  std::vector<KwinWindow> windows;
};

// Whether the text has the form of KWin's window ids: "{" 8-4-4-4-12 hex digits "}".
bool KwinIdIsWellFormed(const std::string& id);
// Parses the script's report (JSON) into the desktop, top first; false with
// the reason when it is not a report of ours. Captions longer than maxCaption
// bytes are cut at a character boundary; entries with a malformed id are dropped.
bool ParseKwinReport(const std::string& text, std::size_t maxCaption, KwinDesktop* desktop, std::string* reason);
// Parses a window's facts from one answer of the script (the same fields as a report's windows).
bool ParseKwinWindow(const std::string& text, std::size_t maxCaption, KwinWindow* window, std::string* reason);
// The handle that a window id gives, before collisions: never one of PM's reserved values.
HWND HandleFromKwinId(const std::string& id);
// Gives every window its handle: HandleFromKwinId, a collision resolved by
// the ids' order (the smaller id keeps the value, the next takes the next free
// one), so that the same windows get the same handles in every run.
void AssignHandles(std::vector<KwinWindow>* windows);

// The window's place in PM's coordinates: x from the screens' left, y from
// their bottom up to the window's bottom edge, the size of the client area.
SWP PmPlaceOf(const KwinRect& client, const KwinRect& screens);
// The frame rectangle that puts the client area's bottom left corner at PM's
// (x, y) with the same size; the decoration keeps its widths.
KwinRect FrameForMove(const KwinWindow& w, const KwinRect& screens, LONG x, LONG y);
// The frame rectangle that gives the client area the size cx by cy, its
// bottom left corner staying where it is.
KwinRect FrameForSize(const KwinWindow& w, LONG cx, LONG cy);
