// The run's book of exported menus served as PM menu windows: the handles of
// their levels (0x80000000 plus the level's number in the run: X ids never
// have the top bit set) and the answers to the menu messages, from the
// trees read. It needs no X display, so that GNOME's backend, which reads
// its windows' menus through the shell, serves them without xcb.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "menu_tree.h"
#include "pm/pm.h"

// One window's menu as read in this run, or why it could not be.
struct BookedMenu {
  std::uint32_t window = 0;  // the X window, 0 for a menu read through another backend
  PID pid = 0;               // the exporter of a menu read through another backend
  bool read = false;
  linuxmenu::MenuTree tree;
  HWND firstHandle = 0;  // the handle of level 0; level n is firstHandle + n
  ERRORID error = 0;
  std::string message;
};

// The book of one run, held by the run that serves its menus (X11's
// X11Menus, GnomeRun) and forgotten with it.
struct MenuBook {
  std::vector<std::unique_ptr<BookedMenu>> menus;
  // Level handles in order: the menu and level each one names.
  std::vector<std::pair<BookedMenu*, int>> levels;
};

// The X window's entry, made (not read) on first use; window 0 makes a new one each time.
BookedMenu* BookMenu(MenuBook& book, std::uint32_t window);
// Gives the levels of a menu just read their handles (its firstHandle).
void BookLevels(MenuBook& book, BookedMenu* menu);
// Takes a menu bar that another backend has read (GNOME's, from the paths
// that the shell gives) as the menu of process pid: the handle of its bar.
HWND AdoptMenu(MenuBook& book, linuxmenu::MenuTree tree, PID pid);
// Whether hwnd is a menu handle of this run.
bool IsMenuHandle(const MenuBook& book, HWND hwnd);
// The menu whose level hwnd is, null for a handle that names none.
const BookedMenu* BookedMenuOf(const MenuBook& book, HWND hwnd);
// The menu's answer to a menu message, as a PM menu window gives it; the
// menu cannot be changed from outside, so a deletion is refused whole.
MRESULT AnswerMenuMessage(const MenuBook& book, HWND menu, ULONG msg, MPARAM mp1, MPARAM mp2);
