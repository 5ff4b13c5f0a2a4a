// The desktop file's loader: takes a JSON parser's events one by one and
// builds the desktop as it goes, so that no JSON tree of the whole file is
// ever held. A fault stops the parse, with its place and what is wrong.
// Either reader (desktop_fast_reader.h, desktop_full_reader.h) drives it
// with the same events for the same text.
//
// Handles of windows that do not name one are given 0x80000001, 0x80000002,
// ... in the order in which the window objects begin in the file text
// (inline sub-menus included), skipping every handle that the file names,
// so a file always loads to the same handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop_model.h"
#include "desktop_values.h"

namespace desktop_read {

// How a window came into the file: a top-level window, a child, or a
// sub-menu given inline in a menu item.
enum class Slot : unsigned char { kTop, kChild, kSubmenu };

// What a level of the JSON being read is.
enum class Ctx { kTop, kWindowList, kWindow, kItems, kItem, kState, kPosted, kEntry, kSysValues, kFaults, kFault };

// One level of the JSON being read.
struct Frame {
  explicit Frame(Ctx c, std::size_t w = 0, std::size_t i = 0, int d = 0) : ctx(c), win(w), item(i), depth(d) {}
  Ctx ctx;
  std::size_t win = 0;     // the window (of a window list: the parent; of items: the menu)
  std::size_t item = 0;    // an item: its position; a system value: its index
  int depth = 0;           // nesting of the window, or of the windows of a list
  std::size_t next = 0;    // arrays: elements begun so far
  std::string key;         // objects: the member being read, when it is no known field
  int bit = -1;            // objects: the member's bit among the fields of the kind, -1 for none
  std::uint32_t seen = 0;  // objects: the fields given so far
};

// The loading of one desktop: desk, empty at first, is built event by event.
class DesktopLoader {
 public:
  explicit DesktopLoader(SimDesktop& desk) : d_(desk) {}

  // Whether a fault stopped the parse; its place (a JSON path) and what is wrong.
  bool failed() const { return failed_; }
  const std::string& faultPath() const { return faultPath_; }
  const std::string& faultWhat() const { return faultWhat_; }

  // The parser's events, in the order of the text; each is false once a
  // fault stops the parse. value: a scalar, one more element of the array
  // being read or a field's value.
  bool value(const JValue& v);
  bool start_object();
  bool start_array();
  bool key(std::string_view k);
  bool end_object();
  bool end_array();

  // Links what the file read holds: parents, the lists of children, inline
  // sub-menus and the default frame owners. It cannot fail, so it waits until
  // the parse has ended and the file's text is given back.
  void Link();

 private:
  struct Ref { HWND hwnd; std::uint32_t win; unsigned char field; bool needMenu; std::uint32_t item; };
  struct Inline { std::uint32_t win, item, sub; };
  // A process or thread id that the file gives a window.
  struct Given { std::uint32_t win; ULONG value; bool tid; };
  // Which field a reference was read from, to name its place if it names no window.
  enum : unsigned char { kRefActive, kRefSysModal, kRefOwner, kRefFrameOwner, kRefSubmenu };

  // Stops the parse with a fault at path.
  bool Refuse(const std::string& path, const std::string& what);
  // The fields that an object of this context takes (null: a system value's index).
  static const std::string_view* FieldsOf(Ctx ctx);
  // The name of the member of object level f being read.
  static std::string_view KeyOf(const Frame& f);
  // Whether a level of this context is an array, whose elements are counted.
  static bool IsArray(Ctx ctx);
  // Counts one more element of the array being read.
  void Begin();
  // The JSON path of the place that the first n levels lead to. Built only
  // for a message: a deep place has a long path.
  std::string Here(std::size_t n) const;
  // The JSON path of window w, rebuilt from where it came into the file.
  std::string WindowPath(std::size_t w) const;

  // Until the handles are given, a window's parent field holds what holds
  // it: kDesktop, the parent's place, or the menu's place with kSubmenuBit.
  static constexpr std::uint32_t kSubmenuBit = 0x80000000u;
  // How window w came into the file, and the place of what holds it.
  Slot SlotOf(std::size_t w) const;
  std::size_t Holder(std::size_t w) const { return d_.windows.Record(w).parent & ~kSubmenuBit; }
  // The window's place in its list (or its item's in the menu). The lists
  // are made only once the file is read, so the windows before it with the
  // same holder are counted (for a message only); what holds a window comes
  // before it in document order.
  std::size_t Place(std::size_t w) const;

  // A new window, the next of its holder's list (or held by a menu's item).
  bool StartWindow(Slot slot, std::size_t holder, int depth);
  // A value that is not an object or array being begun: a field's value or an array's element.
  bool Scalar(const JValue& v);
  // The value of field key (its bit) of the top level, of window idx, of
  // item pos of menu, of the fault being read; a word of window idx's state.
  bool TopField(int key, const JValue& v, const std::string& fp);
  bool WindowField(std::size_t idx, int key, const JValue& v, const std::string& fp);
  bool StateWord(std::size_t idx, const JValue& v, const std::string& fp);
  bool ItemField(std::size_t menu, std::size_t pos, int key, const JValue& v, const std::string& fp);
  bool FaultField(int key, const JValue& v, const std::string& fp);
  // Checks a whole fault and keeps it.
  bool EndFault();
  // Checks what a fault matches beyond its call and keeps it.
  bool KeepFault(const std::string& path);
  // Reads a system value's index: a decimal number as written by the
  // program itself (digits only, no sign, blank or leading zero), given once.
  bool SysValueIndex(Frame& f);
  // The place of a reference, for a message.
  std::string RefPath(const Ref& r) const;
  // Gives handles, links parents, children and sub-menus, inherits process
  // and thread ids, and checks references.
  bool Finish();

  SimDesktop& d_;
  std::vector<Frame> stack_;
  // Per window, in document order: what holds it (its parent, or the menu
  // whose item holds it), how and where.
  std::vector<bool> explicit_, frameOwnerGiven_;
  std::vector<Given> given_;  // in document order, until Finish sorts them by window
  // The windows that have children, with how many: one entry each, made as
  // each list of children ends.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> childCounts_;
  std::size_t tops_ = 0;  // the top-level windows, counted as their list ends
  std::vector<Ref> refs_;
  std::vector<Inline> inline_;
  std::vector<bool> sysSeen_ = std::vector<bool>((std::size_t)kMaxSysValueIndex + 1);
  SimFault fault_;
  std::vector<std::size_t> unlisted_;  // the places of the windows read with "listed": false
  bool faultHasError_ = false, faultHasRc_ = false, faultHasMessage_ = false;
  bool failed_ = false;
  std::string faultPath_, faultWhat_;
};

}  // namespace desktop_read
