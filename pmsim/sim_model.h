// The simulated desktop: windows, menus, faults and system values as the
// desktop file describes them, and the walks over them that every operation
// shares (lookups, menu searches, destruction). Menus may refer to each other
// in cycles, so every walk over menus keeps a visited set.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pm/pm.h"

// The deepest nesting of windows and sub-menus that a desktop may have.
constexpr int kMaxNesting = 256;

// The most items a menu may have: PM's item positions are SHORTs.
constexpr std::size_t kMaxMenuItems = 32767;

// System values are kept for the indexes 0 to kMaxSysValueIndex (PM's SV_
// indexes all lie below it); WinSetSysValue refuses any other index.
constexpr LONG kMaxSysValueIndex = 255;

// The room a desktop of millions of windows needs is mostly that of its
// window records: what most windows and items lack (a comment, menu items,
// posted messages) takes one pointer's room until it is there.

// A comment from the desktop file, kept for the save.
class SimComment {
 public:
  SimComment() = default;
  SimComment(const SimComment& other) { *this = other; }
  SimComment(SimComment&&) noexcept = default;
  SimComment& operator=(const SimComment& other) {
    if (this != &other) text_ = other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr;
    return *this;
  }
  SimComment& operator=(SimComment&&) noexcept = default;
  SimComment& operator=(std::string text) {
    text_ = text.empty() ? nullptr : std::make_unique<std::string>(std::move(text));
    return *this;
  }
  bool empty() const { return !text_; }
  const std::string& str() const { return text_ ? *text_ : None(); }

 private:
  static const std::string& None() {
    static const std::string none;
    return none;
  }
  std::unique_ptr<std::string> text_;
};

// A vector that is held through a pointer, so that an empty one costs one
// pointer's room. Iterators of an empty one are value-initialized (equal).
template <typename T>
class SimSparseVector {
 public:
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;

  SimSparseVector() = default;
  SimSparseVector(const SimSparseVector& other) { *this = other; }
  SimSparseVector(SimSparseVector&&) noexcept = default;
  SimSparseVector& operator=(const SimSparseVector& other) {
    if (this != &other) v_ = other.v_ ? std::make_unique<std::vector<T>>(*other.v_) : nullptr;
    return *this;
  }
  SimSparseVector& operator=(SimSparseVector&&) noexcept = default;

  std::size_t size() const { return v_ ? v_->size() : 0; }
  bool empty() const { return size() == 0; }
  T& operator[](std::size_t i) { return (*v_)[i]; }
  const T& operator[](std::size_t i) const { return (*v_)[i]; }
  T& back() { return v_->back(); }
  iterator begin() { return v_ ? v_->begin() : iterator(); }
  iterator end() { return v_ ? v_->end() : iterator(); }
  const_iterator begin() const { return v_ ? v_->cbegin() : const_iterator(); }
  const_iterator end() const { return v_ ? v_->cend() : const_iterator(); }
  void push_back(const T& value) { Make().push_back(value); }
  T& emplace_back() { return Make().emplace_back(); }
  // Removes the elements [first, last).
  void erase(iterator first, iterator last) { v_->erase(first, last); }
  void erase(iterator it) { v_->erase(it); }

 private:
  std::vector<T>& Make() {
    if (!v_) v_ = std::make_unique<std::vector<T>>();
    return *v_;
  }
  std::unique_ptr<std::vector<T>> v_;
};

// One menu item; its position is its index in the menu's items.
struct SimMenuItem {
  USHORT id = 0;
  bool hasText = false;  // an item without text differs from one with ""
  std::string text;
  USHORT style = 0;  // MIS_SEPARATOR included for "kind": "separator"
  USHORT attribute = 0;
  ULONG hItem = 0;
  HWND submenu = 0;
  SimComment comment;
};

// The items of a menu, in position order: a vector that deletes its first
// item without moving the others (REMOVEMENU deletes the first item over and
// over), and that takes no memory while empty (most windows are no menus).
class SimItemList {
 public:
  using iterator = SimSparseVector<SimMenuItem>::iterator;
  using const_iterator = SimSparseVector<SimMenuItem>::const_iterator;

  std::size_t size() const { return items_.size() - head_; }
  bool empty() const { return size() == 0; }
  SimMenuItem& operator[](std::size_t pos) { return items_[head_ + pos]; }
  const SimMenuItem& operator[](std::size_t pos) const { return items_[head_ + pos]; }
  SimMenuItem& back() { return items_.back(); }
  iterator begin() { return head_ ? items_.begin() + (std::ptrdiff_t)head_ : items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return head_ ? items_.begin() + (std::ptrdiff_t)head_ : items_.begin(); }
  const_iterator end() const { return items_.end(); }
  void push_back(const SimMenuItem& item) { items_.push_back(item); }
  SimMenuItem& emplace_back() { return items_.emplace_back(); }

  // Removes the item at it; the first one goes without moving the rest.
  void erase(iterator it) {
    if (it != begin()) {
      items_.erase(it);
      return;
    }
    *it = SimMenuItem();  // its texts are freed now
    ++head_;
    // The space of the deleted first items is given back once it is most of the list.
    if (head_ >= 64 && head_ * 2 >= items_.size()) {
      items_.erase(items_.begin(), items_.begin() + (std::ptrdiff_t)head_);
      head_ = 0;
    }
  }

 private:
  SimSparseVector<SimMenuItem> items_;
  std::size_t head_ = 0;  // items_[0, head_) were deleted
};

// A message posted to a window and not yet handled.
struct SimPosted {
  ULONG msg = 0;
  std::uint64_t mp1 = 0;  // message parameters are pointer-wide
  std::uint64_t mp2 = 0;
};

// One window. parent is HWND_DESKTOP for top-level windows and 0 for a
// sub-menu that belongs to no parent (it hangs below the object window).
// The small fields come first, together, so that a desktop of many plain
// windows takes as little memory as the containers allow.
struct SimWindow {
  HWND hwnd = 0;
  HWND parent = 0;
  ULONG id = 0;
  ULONG pid = 1, tid = 1;
  HWND owner = 0, frameOwner = 0;
  LONG x = 0, y = 0, cx = 0, cy = 0;
  bool minimized = false, maximized = false, hidden = false, deactivated = false;
  bool flashing = false;
  bool vanishes = false;
  bool isMenu = false;  // the file gave "items" (or the window is an inline sub-menu)
  bool destroyed = false;
  std::string text;
  SimComment comment;
  SimItemList items;
  SimSparseVector<SimPosted> posted;
  std::vector<HWND> children;
};

// A call that is staged to fail.
struct SimFault {
  std::string call;
  bool hasHwnd = false;
  ULONG hwnd = 0;  // for DosGiveSharedMem: the process id
  bool hasMsg = false;
  ULONG msg = 0;
  ERRORID error = 0;
  std::string message;
  APIRET rc = 0;
  bool hasTimes = false;
  ULONG times = 0;
  ULONG matched = 0;  // matching calls of this run so far
  std::string comment;
};

// The whole desktop: HWND_DESKTOP's children and everything below them.
struct SimDesktop {
  std::string comment;
  // Every window, in document order. A deque: it grows without ever holding
  // its windows twice over, as a vector does while it moves them.
  std::deque<SimWindow> windows;
  std::unordered_map<HWND, std::size_t> index;  // handle -> position in windows
  std::vector<HWND> top;  // HWND_DESKTOP's children, in enumeration order
  HWND active = 0, sysModal = 0;
  std::map<LONG, LONG> sysValues;
  std::vector<SimFault> faults;
  bool anyVanishes = false;  // some window was loaded with "vanishes": true
  // How many items of live menus refer to each window as their sub-menu:
  // counted at the first deletion of an item, kept by DeleteMenuItem, never
  // below the true count (windows only ever go away).
  std::unordered_map<HWND, long> menuRefs;
  bool menuRefsCounted = false;
};

// The live window with this handle, or nullptr (unknown or destroyed).
SimWindow* FindLiveWindow(SimDesktop& desk, HWND hwnd);

// The child list that holds hwnd (HWND_DESKTOP's or its parent's), or nullptr.
std::vector<HWND>* SiblingList(SimDesktop& desk, const SimWindow& win);

// Where a menu item was found: the menu window and the item's position.
struct SimItemRef {
  SimWindow* menu = nullptr;
  std::size_t pos = 0;
};

// Finds the first item with id in menu; with deep, then in its sub-menus
// depth first (each menu visited once).
SimItemRef FindMenuItem(SimDesktop& desk, SimWindow& menu, USHORT id, bool deep);

// Destroys the window and its descendants.
void DestroyWindowTree(SimDesktop& desk, HWND hwnd);

// Destroys the parentless sub-menus that no live menu reachable from the
// desktop refers to any more (PM destroys a deleted item's sub-menu).
void DestroyUnreachableMenus(SimDesktop& desk);

// Deletes the item at pos of menu, and destroys its sub-menu (with what only
// that held) when nothing reachable refers to it any more. A sub-menu that
// nothing else refers to goes at once, so deleting every item of a menu
// takes time in proportion to the items; one still referred to elsewhere
// costs a walk over the desktop, which shared or cyclic menus need.
void DeleteMenuItem(SimDesktop& desk, SimWindow& menu, std::size_t pos);
