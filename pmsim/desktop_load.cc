// The desktop file reader. Handles of windows that do not name one are given
// 0x80000001, 0x80000002, ... in the order in which the window objects begin
// in the file text (inline sub-menus included), skipping every handle that
// the file names, so a file always loads to the same handles.
#include "desktop_load.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "journal.h"
#include "path_text.h"

namespace {

using Json = nlohmann::ordered_json;

// JSON nesting (objects and arrays) allowed before parsing at all: deep
// enough for kMaxNesting windows and sub-menus, each of which takes at most
// three levels, and shallow enough that no recursive walk can overflow.
constexpr int kMaxJsonDepth = 4 * kMaxNesting + 8;

// A value of the file as the reader's rules see it, whichever parser read
// it: its kind and what it holds. A string points into the parser's text or
// buffer and lasts until the next event.
struct JValue {
  enum Kind : unsigned char { kNull, kBool, kUnsigned, kSigned, kFloat, kString, kObject, kArray };
  JValue() = default;
  explicit JValue(Kind k) : kind(k) {}
  Kind kind = kNull;
  bool b = false;
  std::uint64_t u = 0;  // kUnsigned: a number written without a sign
  std::int64_t i = 0;   // kSigned: a number written with a minus sign
  std::string_view s;   // kString
};

// A fault found in a value that was read: where and what.
struct LoadFault {
  std::string path;
  std::string what;
};

[[noreturn]] void Fail(const std::string& path, const std::string& what) { throw LoadFault{path, what}; }

// Reads an unsigned value: a JSON integer or a "0x..." string, at most max.
std::uint64_t ReadUnsigned(const JValue& j, const std::string& path, std::uint64_t max) {
  auto range = [&]() {
    char buf[96];
    std::snprintf(buf, sizeof buf, "expected a number from 0 to %" PRIu64 " (or a \"0x...\" string)", max);
    return std::string(buf);
  };
  if (j.kind == JValue::kUnsigned) {
    if (j.u > max) Fail(path, range());
    return j.u;
  }
  if (j.kind == JValue::kString) {
    std::string_view s = j.s;
    if (s.size() >= 3 && s.size() <= 18 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      std::uint64_t v = 0;
      bool ok = true;
      for (std::size_t i = 2; i < s.size() && ok; ++i) {
        char c = s[i];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) ok = false;
        else v = v * 16 + (std::uint64_t)d;
      }
      if (ok) {
        if (v > max) Fail(path, range());
        return v;
      }
    }
  }
  Fail(path, range());
}

// Reads a signed 32-bit JSON integer.
LONG ReadSigned(const JValue& j, const std::string& path) {
  if (j.kind == JValue::kUnsigned) {
    if (j.u <= (std::uint64_t)std::numeric_limits<LONG>::max()) return (LONG)j.u;
  } else if (j.kind == JValue::kSigned) {
    if (j.i >= std::numeric_limits<LONG>::min() && j.i <= std::numeric_limits<LONG>::max()) return (LONG)j.i;
  }
  Fail(path, "expected a whole number from -2147483648 to 2147483647");
}

// Reads a text: each character U+0000..U+00FF stands for one byte.
std::string ReadText(const JValue& j, const std::string& path) {
  if (j.kind != JValue::kString) Fail(path, "expected a text");
  std::string_view s = j.s;
  std::string bytes;
  bytes.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    // The parser has checked the UTF-8 already; only the code point matters here.
    unsigned char c = (unsigned char)s[i];
    std::uint32_t cp;
    int len;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
    else { cp = c & 0x07; len = 4; }
    for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | ((unsigned char)s[i + k] & 0x3F);
    if (cp > 0xFF) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "character U+%04X is above U+00FF", (unsigned)cp);
      Fail(path, buf);
    }
    bytes.push_back((char)cp);
    i += (std::size_t)len;
  }
  return bytes;
}

// Reads a comment: any JSON string, kept as written.
std::string ReadComment(const JValue& j, const std::string& path) {
  if (j.kind != JValue::kString) Fail(path, "expected a text");
  return std::string(j.s);
}

bool ReadBool(const JValue& j, const std::string& path) {
  if (j.kind != JValue::kBool) Fail(path, "expected true or false");
  return j.b;
}

void ExpectArray(const JValue& j, const std::string& path) {
  if (j.kind != JValue::kArray) Fail(path, "expected an array");
}

void ExpectObject(const JValue& j, const std::string& path) {
  if (j.kind != JValue::kObject) Fail(path, "expected an object");
}

std::string At(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }
std::string Field(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

constexpr std::uint32_t kDesktop = 0xFFFFFFFFu;  // the holder of a top-level window

// How a window came into the file: a top-level window, a child, or a
// sub-menu given inline in a menu item.
enum class Slot : unsigned char { kTop, kChild, kSubmenu };

// What a level of the JSON being read is.
enum class Ctx { kTop, kWindowList, kWindow, kItems, kItem, kState, kPosted, kEntry, kSysValues, kFaults, kFault };

// The fields each kind of object takes, in the order of their bits.
// (An empty name ends each list.)
constexpr std::string_view kTopFields[] = {"comment", "windows", "active", "sysModal", "sysValues", "faults", ""};
constexpr std::string_view kWindowFields[] = {"comment", "hwnd", "text", "id", "pid", "tid", "owner", "frameOwner", "x", "y",
                                              "cx", "cy", "state", "flashing", "vanishes", "listed", "posted", "children", "items", ""};
constexpr std::string_view kItemFields[] = {"comment", "id", "text", "style", "kind", "attribute", "hItem", "submenu", ""};
constexpr std::string_view kFaultFields[] = {"comment", "call", "hwnd", "msg", "fl", "id", "passes", "error", "message", "rc", "times", ""};

// The bit of key among fields, or -1 for an unknown field.
constexpr int FieldBit(const std::string_view* fields, std::string_view key) {
  for (int i = 0; !fields[i].empty(); ++i)
    if (key.size() == fields[i].size() && key[0] == fields[i][0] && key == fields[i]) return i;
  return -1;
}

// The bit of a field that the list has, found when compiling.
consteval int Bit(const std::string_view* fields, std::string_view name) { return FieldBit(fields, name); }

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

// The reader: takes a parser's events one by one and builds the desktop as
// it goes, so that no JSON tree of the whole file is ever held. A fault
// stops the parse, with its place and what is wrong. Either parser below
// drives it with the same events for the same text.
class Loader {
 public:
  explicit Loader(SimDesktop& desk) : d_(desk) {}

  bool failed() const { return failed_; }
  const std::string& faultPath() const { return faultPath_; }
  const std::string& faultWhat() const { return faultWhat_; }

  // A scalar value: one more element of the array being read, or a field's value.
  bool value(const JValue& v) {
    Begin();
    return Scalar(v);
  }

  bool start_object() {
    if (stack_.empty()) { stack_.push_back(Frame(Ctx::kTop)); return true; }
    Begin();
    Frame& f = stack_.back();
    switch (f.ctx) {
      case Ctx::kTop:
        if (f.bit == Bit(kTopFields, "sysValues")) { stack_.push_back(Frame(Ctx::kSysValues)); return true; }
        break;
      case Ctx::kWindowList:
        return StartWindow(f.win == kDesktop ? Slot::kTop : Slot::kChild, f.win, f.depth);
      case Ctx::kItems: {
        // PM gives an item's position as a signed 16-bit number, so a larger
        // menu could not be answered rightly: it is refused, not cut.
        if (f.next > kMaxMenuItems)
          return Refuse(Here(stack_.size()), "a menu has at most " + std::to_string(kMaxMenuItems) +
                                                 " items, since PM numbers their positions from 0 to " +
                                                 std::to_string(kMaxMenuItems - 1));
        std::size_t menu = f.win;
        int depth = f.depth;
        SimItemList& items = d_.MutableItems(d_.windows.Record(menu));
        std::size_t pos = items.size();
        items.emplace_back();
        stack_.push_back(Frame(Ctx::kItem, menu, pos, depth));
        return true;
      }
      case Ctx::kItem:
        if (f.bit == Bit(kItemFields, "submenu")) {
          std::size_t item = f.item;
          if (!StartWindow(Slot::kSubmenu, f.win, f.depth + 1)) return false;
          std::size_t sub = stack_.back().win;
          d_.windows.Record(sub).Set(SimWindow::kIsMenu, true);  // an inline sub-menu is a menu window even without items
          inline_.push_back({(std::uint32_t)stack_[stack_.size() - 2].win, (std::uint32_t)item, (std::uint32_t)sub});
          return true;
        }
        break;
      case Ctx::kFaults:
        fault_ = SimFault();
        faultHasError_ = faultHasRc_ = faultHasMessage_ = false;
        stack_.push_back(Frame(Ctx::kFault));
        return true;
      case Ctx::kPosted:
      case Ctx::kEntry:
        return Refuse(Here(stack_.size() - (f.ctx == Ctx::kEntry ? 1 : 0)), "expected [msg, mp1, mp2]");
      default:
        break;
    }
    return Scalar(JValue{JValue::kObject});  // an object where something else belongs
  }

  bool start_array() {
    if (stack_.empty()) return Refuse("top level", "expected an object");
    Begin();
    Frame& f = stack_.back();
    switch (f.ctx) {
      case Ctx::kTop:
        if (f.bit == Bit(kTopFields, "windows")) { stack_.push_back(Frame(Ctx::kWindowList, kDesktop, 0, 1)); return true; }
        if (f.bit == Bit(kTopFields, "faults")) { stack_.push_back(Frame(Ctx::kFaults)); return true; }
        break;
      case Ctx::kWindow: {
        std::size_t win = f.win;
        int depth = f.depth;
        if (f.bit == Bit(kWindowFields, "children")) { stack_.push_back(Frame(Ctx::kWindowList, win, 0, depth + 1)); return true; }
        if (f.bit == Bit(kWindowFields, "items")) {
          d_.windows.Record(win).Set(SimWindow::kIsMenu, true);
          stack_.push_back(Frame(Ctx::kItems, win, 0, depth));
          return true;
        }
        if (f.bit == Bit(kWindowFields, "state")) { stack_.push_back(Frame(Ctx::kState, win)); return true; }
        if (f.bit == Bit(kWindowFields, "posted")) { stack_.push_back(Frame(Ctx::kPosted, win)); return true; }
        break;
      }
      case Ctx::kPosted: {
        std::size_t win = f.win;
        d_.MutablePosted(d_.windows.Record(win)).emplace_back();
        stack_.push_back(Frame(Ctx::kEntry, win));
        return true;
      }
      case Ctx::kEntry:
        return Refuse(Here(stack_.size() - 1), "expected [msg, mp1, mp2]");
      case Ctx::kState:
        return Refuse(Here(stack_.size()), "expected \"minimized\", \"maximized\", \"hidden\" or \"deactivated\"");
      case Ctx::kWindowList:
      case Ctx::kItems:
      case Ctx::kFaults:
        return Refuse(Here(stack_.size()), "expected an object");
      default:
        break;
    }
    return Scalar(JValue{JValue::kArray});  // an array where something else belongs
  }

  bool key(std::string_view k) {
    Frame& f = stack_.back();
    const std::string_view* fields = FieldsOf(f.ctx);
    if (!fields) {
      f.key.assign(k);
      return SysValueIndex(f);
    }
    // A known field is named by its bit: its text is kept only when unknown.
    f.bit = FieldBit(fields, k);
    if (f.bit < 0) {
      f.key.assign(k);
      return Refuse(Here(stack_.size()), "unknown field");
    }
    if (f.seen & (1u << f.bit)) return Refuse(Here(stack_.size()), "given more than once");
    f.seen |= 1u << f.bit;
    return true;
  }

  bool end_object() {
    if (stack_.back().ctx == Ctx::kFault && !EndFault()) return false;
    stack_.pop_back();
    if (stack_.empty()) return Finish();
    return true;
  }

  bool end_array() {
    const Frame& f = stack_.back();
    if (f.ctx == Ctx::kEntry && f.next != 3) return Refuse(Here(stack_.size() - 1), "expected [msg, mp1, mp2]");
    if (f.ctx == Ctx::kWindowList && f.win == kDesktop) tops_ = f.next;
    else if (f.ctx == Ctx::kWindowList && f.next) childCounts_.push_back({(std::uint32_t)f.win, (std::uint32_t)f.next});
    stack_.pop_back();
    return true;
  }

 private:
  struct Ref { HWND hwnd; std::uint32_t win; unsigned char field; bool needMenu; std::uint32_t item; };
  struct Inline { std::uint32_t win, item, sub; };
  // A window's process and thread as the file gives them.
  // A process or thread id that the file gives a window.
  struct Given { std::uint32_t win; ULONG value; bool tid; };
  // Which field a reference was read from, to name its place if it names no window.
  enum : unsigned char { kRefActive, kRefSysModal, kRefOwner, kRefFrameOwner, kRefSubmenu };

  // Stops the parse with a fault at path.
  bool Refuse(const std::string& path, const std::string& what) {
    failed_ = true;
    faultPath_ = path;
    faultWhat_ = what;
    return false;
  }

  // The fields that an object of this context takes (null: a system value's index).
  static const std::string_view* FieldsOf(Ctx ctx) {
    return ctx == Ctx::kTop ? kTopFields : ctx == Ctx::kWindow ? kWindowFields : ctx == Ctx::kItem ? kItemFields
                                           : ctx == Ctx::kFault ? kFaultFields : nullptr;
  }

  // The name of the member of object level f being read.
  static std::string_view KeyOf(const Frame& f) {
    const std::string_view* fields = FieldsOf(f.ctx);
    return fields && f.bit >= 0 ? fields[f.bit] : std::string_view(f.key);
  }

  // Whether a level of this context is an array, whose elements are counted.
  static bool IsArray(Ctx ctx) {
    return ctx == Ctx::kWindowList || ctx == Ctx::kItems || ctx == Ctx::kState || ctx == Ctx::kPosted ||
           ctx == Ctx::kEntry || ctx == Ctx::kFaults;
  }

  // Counts one more element of the array being read.
  void Begin() {
    if (!stack_.empty() && IsArray(stack_.back().ctx)) ++stack_.back().next;
  }

  // The JSON path of the place that the first n levels lead to. Built only
  // for a message: a deep place has a long path.
  std::string Here(std::size_t n) const {
    std::string path;
    for (std::size_t i = 0; i < n && i < stack_.size(); ++i) {
      const Frame& f = stack_[i];
      if (IsArray(f.ctx)) path.append("[").append(std::to_string(f.next ? f.next - 1 : 0)).append("]");
      else path.append(path.empty() ? "" : ".").append(KeyOf(f));
    }
    return path;
  }

  // The JSON path of window w, rebuilt from where it came into the file.
  std::string WindowPath(std::size_t w) const {
    std::vector<std::size_t> chain;
    for (std::size_t at = w;; at = Holder(at)) {
      chain.push_back(at);
      if (SlotOf(at) == Slot::kTop) break;
    }
    std::string path;
    for (std::size_t i = chain.size(); i-- > 0;) {
      std::size_t at = chain[i];
      if (SlotOf(at) == Slot::kTop) path = At("windows", Place(at));
      else if (SlotOf(at) == Slot::kChild) path = At(Field(path, "children"), Place(at));
      else path = Field(At(Field(path, "items"), Place(at)), "submenu");
    }
    return path;
  }

  // Until the handles are given, a window's parent field holds what holds
  // it: kDesktop, the parent's place, or the menu's place with kSubmenuBit.
  static constexpr std::uint32_t kSubmenuBit = 0x80000000u;
  Slot SlotOf(std::size_t w) const {
    HWND p = d_.windows.Record(w).parent;
    return p == kDesktop ? Slot::kTop : (p & kSubmenuBit) ? Slot::kSubmenu : Slot::kChild;
  }
  std::size_t Holder(std::size_t w) const { return d_.windows.Record(w).parent & ~kSubmenuBit; }

  // The window's place in its list (or its item's in the menu). The lists
  // are made only once the file is read, so the windows before it with the
  // same holder are counted (for a message only); what holds a window comes
  // before it in document order.
  std::size_t Place(std::size_t w) const {
    switch (SlotOf(w)) {
      case Slot::kTop:
      case Slot::kChild: {
        HWND holder = d_.windows.Record(w).parent;
        std::size_t from = SlotOf(w) == Slot::kTop ? 0 : Holder(w) + 1, n = 0;
        for (std::size_t i = from; i < w; ++i) n += d_.windows.Record(i).parent == holder;
        return n;
      }
      default: {
        auto it = std::lower_bound(inline_.begin(), inline_.end(), w,
                                   [](const Inline& i, std::size_t v) { return i.sub < v; });
        return it->item;
      }
    }
  }

  // A new window, the next of its holder's list (or held by a menu's item).
  bool StartWindow(Slot slot, std::size_t holder, int depth) {
    if (depth > kMaxNesting)
      return Refuse(Here(stack_.size()), "windows and sub-menus are nested deeper than " + std::to_string(kMaxNesting));
    SimWindow w;
    w.parent = slot == Slot::kTop ? kDesktop : slot == Slot::kSubmenu ? (std::uint32_t)holder | kSubmenuBit : (std::uint32_t)holder;
    std::size_t idx = d_.AddWindow(w);
    explicit_.push_back(false);
    frameOwnerGiven_.push_back(false);
    stack_.push_back(Frame(Ctx::kWindow, idx, 0, depth));
    return true;
  }

  // A value that is not an object or array being begun: a field's value or an array's element.
  bool Scalar(const JValue& v) {
    if (stack_.empty()) return Refuse("top level", "expected an object");
    Frame& f = stack_.back();
    // The readers name no place: a fault they raise is at the value being read.
    const std::string fp;
    try {
      switch (f.ctx) {
        case Ctx::kTop: return TopField(f.bit, v, fp);
        case Ctx::kWindow: return WindowField(f.win, f.bit, v, fp);
        case Ctx::kItem: return ItemField(f.win, f.item, f.bit, v, fp);
        case Ctx::kFault: return FaultField(f.bit, v, fp);
        case Ctx::kSysValues: d_.sysValues[(LONG)f.item] = ReadSigned(v, fp); return true;
        case Ctx::kWindowList:
        case Ctx::kItems:
        case Ctx::kFaults: return Refuse(Here(stack_.size()), "expected an object");
        case Ctx::kPosted: return Refuse(Here(stack_.size()), "expected [msg, mp1, mp2]");
        case Ctx::kEntry: {
          SimPosted& p = d_.MutablePosted(d_.windows.Record(f.win)).back();
          if (f.next == 1) p.msg = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu);
          else if (f.next == 2) p.mp1 = ReadUnsigned(v, fp, std::numeric_limits<std::uintptr_t>::max());
          else if (f.next == 3) p.mp2 = ReadUnsigned(v, fp, std::numeric_limits<std::uintptr_t>::max());
          else return Refuse(Here(stack_.size() - 1), "expected [msg, mp1, mp2]");
          return true;
        }
        case Ctx::kState: return StateWord(f.win, v, fp);
      }
    } catch (const LoadFault& fault) {
      return Refuse(fault.path.empty() ? Here(stack_.size()) : fault.path, fault.what);
    }
    return true;
  }

  bool TopField(int key, const JValue& v, const std::string& fp) {
    if (key == Bit(kTopFields, "comment")) d_.comment = ReadComment(v, fp);
    else if (key == Bit(kTopFields, "windows") || key == Bit(kTopFields, "faults")) ExpectArray(v, fp);
    else if (key == Bit(kTopFields, "sysValues")) ExpectObject(v, fp);
    else if (key == Bit(kTopFields, "active")) { d_.active = (HWND)ReadUnsigned(v, fp, 0xFFFFFFFFu); refs_.push_back({d_.active, 0, kRefActive, false, 0}); }
    else if (key == Bit(kTopFields, "sysModal")) { d_.sysModal = (HWND)ReadUnsigned(v, fp, 0xFFFFFFFFu); refs_.push_back({d_.sysModal, 0, kRefSysModal, false, 0}); }
    return true;
  }

  bool WindowField(std::size_t idx, int key, const JValue& v, const std::string& fp) {
    SimWindow& w = d_.windows.Record(idx);
    if (key == Bit(kWindowFields, "comment")) { std::string c = ReadComment(v, fp); if (!c.empty() || w.more) d_.Texts(w).comment = std::move(c); }
    else if (key == Bit(kWindowFields, "hwnd")) {
      w.hwnd = (HWND)ReadUnsigned(v, fp, 0xFFFFFFFFu);
      if (w.hwnd <= 5) Fail(fp, "handle " + JHex(w.hwnd) + " is reserved (0 to 5 belong to PM)");
      std::size_t at = 0;
      if (!d_.index.AddNamed(w.hwnd, idx, &at)) Fail(fp, "handle " + JHex(w.hwnd) + " is already used at " + ShortPath(Field(WindowPath(at), "hwnd")));
      explicit_[idx] = true;
    } else if (key == Bit(kWindowFields, "text")) { std::string t = ReadText(v, fp); if (!t.empty() || w.more) d_.Texts(w).text = std::move(t); }
    else if (key == Bit(kWindowFields, "id")) { ULONG id = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu); if (id) d_.More(w).id = id; }
    else if (key == Bit(kWindowFields, "pid")) given_.push_back({(std::uint32_t)idx, (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu), false});
    else if (key == Bit(kWindowFields, "tid")) given_.push_back({(std::uint32_t)idx, (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu), true});
    else if (key == Bit(kWindowFields, "owner")) {
      HWND owner = (HWND)ReadUnsigned(v, fp, 0xFFFFFFFFu);
      if (owner) d_.More(w).owner = owner;
      refs_.push_back({owner, (std::uint32_t)idx, kRefOwner, false, 0});
    } else if (key == Bit(kWindowFields, "frameOwner")) {
      HWND frameOwner = (HWND)ReadUnsigned(v, fp, 0xFFFFFFFFu);
      if (frameOwner) d_.More(w).frameOwner = frameOwner;
      frameOwnerGiven_[idx] = true;
      refs_.push_back({frameOwner, (std::uint32_t)idx, kRefFrameOwner, false, 0});
    } else if (key == Bit(kWindowFields, "x")) { LONG n = ReadSigned(v, fp); if (n) d_.More(w).x = n; }
    else if (key == Bit(kWindowFields, "y")) { LONG n = ReadSigned(v, fp); if (n) d_.More(w).y = n; }
    else if (key == Bit(kWindowFields, "cx")) { LONG n = ReadSigned(v, fp); if (n) d_.More(w).cx = n; }
    else if (key == Bit(kWindowFields, "cy")) { LONG n = ReadSigned(v, fp); if (n) d_.More(w).cy = n; }
    else if (key == Bit(kWindowFields, "flashing")) w.Set(SimWindow::kFlashing, ReadBool(v, fp));
    else if (key == Bit(kWindowFields, "vanishes")) { w.Set(SimWindow::kVanishes, ReadBool(v, fp)); d_.anyVanishes = d_.anyVanishes || w.vanishes(); }
    else if (key == Bit(kWindowFields, "listed")) {
      // Known by its handle only once every handle is given (Finish).
      if (!ReadBool(v, fp)) unlisted_.push_back(idx);
    }
    else ExpectArray(v, fp);  // state, posted, children, items
    return true;
  }

  bool StateWord(std::size_t idx, const JValue& v, const std::string& fp) {
    SimWindow& w = d_.windows.Record(idx);
    const std::string_view* s = v.kind == JValue::kString ? &v.s : nullptr;
    if (s && *s == "minimized") w.Set(SimWindow::kMinimized, true);
    else if (s && *s == "maximized") w.Set(SimWindow::kMaximized, true);
    else if (s && *s == "hidden") w.Set(SimWindow::kHidden, true);
    else if (s && *s == "deactivated") w.Set(SimWindow::kDeactivated, true);
    else Fail(fp, "expected \"minimized\", \"maximized\", \"hidden\" or \"deactivated\"");
    return true;
  }

  bool ItemField(std::size_t menu, std::size_t pos, int key, const JValue& v, const std::string& fp) {
    SimMenuItem& item = d_.MutableItems(d_.windows.Record(menu))[pos];
    if (key == Bit(kItemFields, "comment")) { std::string c = ReadComment(v, fp); if (!c.empty() || item.texts) d_.MutableItemTexts(item).comment = std::move(c); }
    else if (key == Bit(kItemFields, "id")) item.id = (USHORT)ReadUnsigned(v, fp, 0xFFFF);
    else if (key == Bit(kItemFields, "text")) { std::string t = ReadText(v, fp); if (!t.empty() || item.texts) d_.MutableItemTexts(item).text = std::move(t); item.hasText = true; }
    else if (key == Bit(kItemFields, "style")) item.style |= (USHORT)ReadUnsigned(v, fp, 0xFFFF);
    else if (key == Bit(kItemFields, "kind")) {
      if (v.kind != JValue::kString || v.s != "separator") Fail(fp, "expected \"separator\"");
      item.style |= MIS_SEPARATOR;
    } else if (key == Bit(kItemFields, "attribute")) item.attribute = (USHORT)ReadUnsigned(v, fp, 0xFFFF);
    else if (key == Bit(kItemFields, "hItem")) item.hItem = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu);
    else if (key == Bit(kItemFields, "submenu")) {
      HWND h = (HWND)ReadUnsigned(v, fp, 0xFFFFFFFFu);
      item.submenu = h;
      refs_.push_back({h, (std::uint32_t)menu, kRefSubmenu, true, (std::uint32_t)pos});
    }
    return true;
  }

  bool FaultField(int key, const JValue& v, const std::string& fp) {
    SimFault& f = fault_;
    if (key == Bit(kFaultFields, "comment")) f.comment = ReadComment(v, fp);
    else if (key == Bit(kFaultFields, "call")) {
      if (v.kind != JValue::kString || !IsOperationName(std::string(v.s))) Fail(fp, "expected the name of a PM or control-program operation");
      f.call = std::string(v.s);
    } else if (key == Bit(kFaultFields, "hwnd")) { f.hasHwnd = true; f.hwnd = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu); }
    else if (key == Bit(kFaultFields, "msg")) { f.hasMsg = true; f.msg = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu); }
    else if (key == Bit(kFaultFields, "fl")) {
      f.fl = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu);
      if (f.fl == 0) Fail(fp, "expected flags other than 0: a fault's flags name the calls it takes");
    } else if (key == Bit(kFaultFields, "id")) { f.hasId = true; f.id = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu); }
    else if (key == Bit(kFaultFields, "passes")) f.passes = ReadBool(v, fp);
    else if (key == Bit(kFaultFields, "error")) { faultHasError_ = true; f.error = (ERRORID)ReadUnsigned(v, fp, 0xFFFFFFFFu); }
    else if (key == Bit(kFaultFields, "message")) { f.message = ReadText(v, fp); faultHasMessage_ = true; }
    else if (key == Bit(kFaultFields, "rc")) { faultHasRc_ = true; f.rc = (APIRET)ReadUnsigned(v, fp, 0xFFFFFFFFu); }
    else if (key == Bit(kFaultFields, "times")) { f.hasTimes = true; f.times = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu); }
    return true;
  }

  // Checks a whole fault and keeps it.
  bool EndFault() {
    std::string path = Here(stack_.size() - 1);
    const SimFault& f = fault_;
    if (f.call.empty()) return Refuse(Field(path, "call"), "missing: a fault names the call that fails");
    bool dos = IsControlProgramCall(f.call);
    if (f.passes && (faultHasError_ || faultHasRc_ || faultHasMessage_))
      return Refuse(Field(path, faultHasError_ ? "error" : faultHasRc_ ? "rc" : "message"), "a fault that passes fails with nothing");
    if (f.passes) return KeepFault(path);
    if (dos && !faultHasRc_) return Refuse(Field(path, "rc"), "missing: a failing control-program call needs its return code");
    if (dos && (faultHasError_ || faultHasMessage_))
      return Refuse(Field(path, faultHasError_ ? "error" : "message"), "a control-program call fails with \"rc\", not a PM error");
    if (!dos && !faultHasError_) return Refuse(Field(path, "error"), "missing: a failing PM call needs its error id");
    if (!dos && faultHasRc_) return Refuse(Field(path, "rc"), "a PM call fails with \"error\" and \"message\", not an rc");
    return KeepFault(path);
  }

  // Checks what a fault matches beyond its call and keeps it.
  bool KeepFault(const std::string& path) {
    const SimFault& f = fault_;
    if (f.hasMsg && f.call != "WinPostMsg" && f.call != "WinSendMsg")
      return Refuse(Field(path, "msg"), "only WinPostMsg and WinSendMsg faults take a message");
    if (f.fl != 0 && f.call != "WinSetWindowPos" && !(f.call == "WinFlashWindow" && f.fl == 1))
      return Refuse(Field(path, "fl"), "only WinSetWindowPos faults take flags (and WinFlashWindow's 1, FLASH ON)");
    if (f.hasId && f.call != "WinWindowFromID") return Refuse(Field(path, "id"), "only WinWindowFromID faults take an id");
    d_.faults.push_back(std::move(fault_));
    return true;
  }

  // Reads a system value's index: a decimal number as written by the
  // program itself (digits only, no sign, blank or leading zero), given once.
  bool SysValueIndex(Frame& f) {
    const std::string& k = f.key;
    std::string fp = Here(stack_.size());
    bool digits = !k.empty() && k.size() <= 3 && (k.size() == 1 || k[0] != '0');
    for (char c : k) digits = digits && c >= '0' && c <= '9';
    long index = digits ? std::strtol(k.c_str(), nullptr, 10) : -1;
    if (index < 0 || index > kMaxSysValueIndex)
      return Refuse(fp, "a system value index is a decimal number from 0 to " + std::to_string(kMaxSysValueIndex));
    if (sysSeen_[(std::size_t)index]) return Refuse(fp, "given more than once");
    sysSeen_[(std::size_t)index] = true;
    f.item = (std::size_t)index;
    return true;
  }

  // The place of a reference, for a message.
  std::string RefPath(const Ref& r) const {
    switch (r.field) {
      case kRefActive: return "active";
      case kRefSysModal: return "sysModal";
      case kRefOwner: return Field(WindowPath(r.win), "owner");
      case kRefFrameOwner: return Field(WindowPath(r.win), "frameOwner");
      default: return Field(At(Field(WindowPath(r.win), "items"), r.item), "submenu");
    }
  }

  // Gives handles, links parents, children and sub-menus, inherits process
  // and thread ids, and checks references.
  bool Finish() {
    // The ids come in document order, except a window's that follow its
    // children; each window gives each at most once.
    auto before = [](const Given& a, const Given& b) { return a.win != b.win ? a.win < b.win : a.tid < b.tid; };
    if (!std::is_sorted(given_.begin(), given_.end(), before)) std::sort(given_.begin(), given_.end(), before);
    std::size_t next = 0;  // the first of given_ not yet used
    HWND handle = 0x80000001u;
    for (std::size_t i = 0; i < d_.windows.size(); ++i) {
      SimWindow& w = d_.windows.Record(i);
      if (!explicit_[i]) {
        while (d_.index.Contains(handle)) ++handle;
        w.hwnd = handle++;
        d_.index.Add(w.hwnd, i);
      }
      // Holders come before what they hold in document order, so theirs are final.
      bool top = SlotOf(i) == Slot::kTop;
      const SimWindow* holder = top ? nullptr : &d_.windows.Record(Holder(i));
      ULONG pid = holder ? d_.Pid(*holder) : 1, tid = holder ? d_.Tid(*holder) : 1;
      for (; next < given_.size() && given_[next].win == i; ++next) (given_[next].tid ? tid : pid) = given_[next].value;
      if (holder && pid == d_.Pid(*holder) && tid == d_.Tid(*holder)) w.setProc(holder->proc());
      else d_.SetProcess(w, pid, tid);
    }
    std::vector<Given>().swap(given_);
    for (std::size_t i : unlisted_) d_.unlisted.insert(d_.windows.Record(i).hwnd);
    for (const Ref& r : refs_) {
      if (r.hwnd == 0 && !r.needMenu) continue;
      std::size_t at = d_.index.Find(r.hwnd);
      if (at == SimHandleIndex::npos) return Refuse(RefPath(r), "handle " + JHex(r.hwnd) + " names no window");
      if (r.needMenu && !d_.windows.Record(at).isMenu())
        return Refuse(RefPath(r), "window " + JHex(r.hwnd) + " is not a menu window (it has no \"items\")");
    }
    return true;
  }

 public:
  // Links what the file read holds: parents, the lists of children, inline
  // sub-menus and the default frame owners. It cannot fail, so it waits until
  // the parse has ended and the file's text is given back.
  void Link() {
    // Each list is made at its full size at once: no list is ever held twice over while it grows.
    d_.top.reserve(tops_);
    {
      std::vector<std::pair<HWND, std::uint32_t>> byHandle;
      byHandle.reserve(childCounts_.size());
      for (const auto& [holder, n] : childCounts_) byHandle.emplace_back(d_.windows.Record(holder).hwnd, n);
      std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(childCounts_);
      d_.children.Make(std::move(byHandle));
    }
    // One walk in document order: a window's own parent field still says what
    // holds it until it is set here, and of its holder only the handle is read.
    auto w = d_.windows.begin();
    for (; w != d_.windows.end(); ++w) {
      if (w->parent == kDesktop) {
        d_.top.push_back(w->hwnd);
        w->parent = HWND_DESKTOP;
      } else if (!(w->parent & kSubmenuBit)) {
        HWND parent = d_.windows.Record(w->parent).hwnd;
        d_.children.Get(parent).push_back(w->hwnd);
        w->parent = parent;
      } else {
        w->parent = 0;
      }
    }
    for (const Inline& in : inline_) d_.MutableItems(d_.windows.Record(in.win))[in.item].submenu = d_.windows.Record(in.sub).hwnd;
    for (std::size_t i = 0; i < d_.windows.size(); ++i) {
      SimWindow& w = d_.windows.Record(i);
      HWND owner = d_.Info(w).owner;
      if (frameOwnerGiven_[i] || !owner) continue;
      const SimWindow& ownerWin = d_.windows.Record(d_.index.Find(owner));
      HWND frameOwner = ownerWin.parent == w.parent ? owner : 0;
      if (frameOwner) d_.More(w).frameOwner = frameOwner;
    }
  }

 private:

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

// Line and column (both from 1) of the byte at offset in text.
void LineColumn(const char* text, std::size_t offset, std::size_t* line, std::size_t* column) {
  *line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i)
    if (text[i] == '\n') { ++*line; lineStart = i + 1; }
  *column = offset - lineStart + 1;
}

// Finds where the text nests objects and arrays deeper than kMaxJsonDepth;
// returns the offset of that bracket, or size when the nesting is within bounds.
std::size_t FindTooDeep(const char* text, std::size_t size) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < size; ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;  // the escaped character cannot end the string
      else if (c == '"') inString = false;
    } else if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return i;
    } else if (c == ']' || c == '}') --depth;
  }
  return size;
}


// The full parser's events, handed to the reader. It names the place and
// the kind of every syntax fault; the fast reader below leaves those to it.
class SaxEvents : public nlohmann::json_sax<Json> {
 public:
  explicit SaxEvents(Loader& loader) : l_(loader) {}

  bool syntaxError() const { return syntax_; }
  std::size_t syntaxByte() const { return syntaxByte_; }
  const std::string& syntaxWhat() const { return syntaxWhat_; }

  bool null() override { return l_.value(JValue{}); }
  bool boolean(bool v) override {
    JValue j{JValue::kBool};
    j.b = v;
    return l_.value(j);
  }
  bool number_integer(number_integer_t v) override {
    JValue j{JValue::kSigned};
    j.i = v;
    return l_.value(j);
  }
  bool number_unsigned(number_unsigned_t v) override {
    JValue j{JValue::kUnsigned};
    j.u = v;
    return l_.value(j);
  }
  bool number_float(number_float_t, const string_t&) override { return l_.value(JValue{JValue::kFloat}); }
  bool string(string_t& v) override {
    JValue j{JValue::kString};
    j.s = v;
    return l_.value(j);
  }
  bool binary(binary_t&) override { return l_.value(JValue{}); }
  bool start_object(std::size_t) override { return l_.start_object(); }
  bool key(string_t& k) override { return l_.key(k); }
  bool end_object() override { return l_.end_object(); }
  bool start_array(std::size_t) override { return l_.start_array(); }
  bool end_array() override { return l_.end_array(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    syntax_ = true;
    // The byte counts from 1 and names the byte at which the parser gave up.
    const auto* pe = dynamic_cast<const nlohmann::detail::parse_error*>(&ex);
    syntaxByte_ = pe && pe->byte > 0 ? (std::size_t)pe->byte - 1 : 0;
    std::string what = ex.what();
    std::size_t colon = what.find(": ", what.find("parse error"));
    syntaxWhat_ = colon == std::string::npos ? what : what.substr(colon + 2);
    return false;
  }

 private:
  Loader& l_;
  bool syntax_ = false;
  std::size_t syntaxByte_ = 0;
  std::string syntaxWhat_;
};

// The fast reader: one pass over the bytes, with the reader's events for
// plain JSON as desktop files hold it. It is stricter than JSON: whatever it
// is not sure of (a syntax fault, a byte order mark, a fraction or exponent,
// an integer of 64 bits or more, a \u escape of a surrogate, nesting past
// kMaxJsonDepth) makes it give up, and so does any fault the reader finds.
// The full parser then reads the text again from the start and names the
// fault as it always has: what the fast reader accepts, the full parser
// accepts too, with the same events.
// Per byte: whether it stands for itself inside a string (printable ASCII
// but the quote and the backslash), and whether it is a blank.
struct ByteClasses {
  bool plain[256] = {}, blank[256] = {};
  constexpr ByteClasses() {
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    blank[(unsigned char)' '] = blank[(unsigned char)'\n'] = blank[(unsigned char)'\r'] = blank[(unsigned char)'\t'] = true;
  }
};
constexpr ByteClasses kClasses{};

class FastReader {
 public:
  FastReader(const char* text, std::size_t size, Loader& loader) : p_(text), end_(text + size), l_(loader) {}

  // Whether the whole text was read and the reader accepted it.
  bool Read() {
    // A byte order mark (which the full parser skips) is left to that parser.
    if (end_ - p_ >= 3 && (unsigned char)p_[0] == 0xEF && (unsigned char)p_[1] == 0xBB && (unsigned char)p_[2] == 0xBF)
      return false;
    Space();
    for (;;) {
      // A value begins here.
      if (p_ == end_) return false;
      char c = *p_;
      if (c == '{' || c == '[') {
        if (nest_.size() >= (std::size_t)kMaxJsonDepth) return false;
        ++p_;
        Space();
        if (c == '{') {
          if (!l_.start_object()) return false;
          if (p_ < end_ && *p_ == '}') {
            ++p_;
            if (!l_.end_object()) return false;
          } else {
            nest_.push_back('{');
            if (!Key()) return false;
            continue;
          }
        } else {
          if (!l_.start_array()) return false;
          if (p_ < end_ && *p_ == ']') {
            ++p_;
            if (!l_.end_array()) return false;
          } else {
            nest_.push_back('[');
            continue;
          }
        }
      } else if (!Scalar()) {
        return false;
      }
      // A value has ended: what follows it.
      for (;;) {
        Space();
        if (nest_.empty()) return p_ == end_;
        if (p_ == end_) return false;
        char open = nest_.back();
        if (*p_ == ',') {
          ++p_;
          Space();
          if (open == '{' && !Key()) return false;
          break;
        }
        if (*p_ == (open == '{' ? '}' : ']')) {
          ++p_;
          nest_.pop_back();
          if (!(open == '{' ? l_.end_object() : l_.end_array())) return false;
          continue;
        }
        return false;
      }
    }
  }

 private:
  void Space() {
    while (p_ < end_ && kClasses.blank[(unsigned char)*p_]) ++p_;
  }

  // A member's name and its colon; the value follows.
  bool Key() {
    std::string_view k;
    if (p_ == end_ || *p_ != '"' || !String(&k) || !l_.key(k)) return false;
    Space();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    Space();
    return true;
  }

  // A string, a number, true, false or null.
  bool Scalar() {
    JValue v;
    char c = *p_;
    if (c == '"') {
      v.kind = JValue::kString;
      if (!String(&v.s)) return false;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (!Number(&v)) return false;
    } else if (Word("true")) {
      v.kind = JValue::kBool;
      v.b = true;
    } else if (Word("false")) {
      v.kind = JValue::kBool;
    } else if (!Word("null")) {
      return false;
    }
    return l_.value(v);
  }

  bool Word(std::string_view w) {
    if ((std::size_t)(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
    p_ += w.size();
    return true;
  }

  // An integer of fewer than 64 bits: -?(0|[1-9][0-9]*), nothing after it
  // that would make it a fraction or an exponent.
  bool Number(JValue* v) {
    bool minus = *p_ == '-';
    if (minus) ++p_;
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    std::uint64_t n = 0;
    if (*p_ == '0') {
      ++p_;
    } else {
      int digits = 0;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
        if (++digits > 18) return false;  // 10^18 and above: left to the full parser
        n = n * 10 + (std::uint64_t)(*p_++ - '0');
      }
    }
    if (p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E' || (*p_ >= '0' && *p_ <= '9'))) return false;
    if (minus) {
      v->kind = JValue::kSigned;
      v->i = -(std::int64_t)n;
    } else {
      v->kind = JValue::kUnsigned;
      v->u = n;
    }
    return true;
  }

  // A string at p_ (its opening quote): *out views the text itself when the
  // string has no escapes, else a buffer of the decoded bytes. Control bytes
  // and anything but well-formed UTF-8 are refused.
  bool String(std::string_view* out) {
    const char* start = ++p_;
    bool escaped = false;
    for (;;) {
      // The common run: bytes that stand for themselves.
      while (p_ < end_ && kClasses.plain[(unsigned char)*p_]) ++p_;
      if (p_ == end_) return false;
      unsigned char c = (unsigned char)*p_;
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c == '\\') {
        escaped = true;
        p_ += 2;  // checked when decoded below
        if (p_ > end_) return false;
        continue;
      }
      int len = Utf8Length(p_, end_);
      if (len == 0) return false;
      p_ += len;
    }
    const char* stop = p_++;
    if (!escaped) {
      *out = std::string_view(start, (std::size_t)(stop - start));
      return true;
    }
    buf_.clear();
    for (const char* q = start; q < stop;) {
      if (*q != '\\') { buf_.push_back(*q++); continue; }
      char e = q[1];
      q += 2;
      switch (e) {
        case '"': buf_.push_back('"'); break;
        case '\\': buf_.push_back('\\'); break;
        case '/': buf_.push_back('/'); break;
        case 'b': buf_.push_back('\b'); break;
        case 'f': buf_.push_back('\f'); break;
        case 'n': buf_.push_back('\n'); break;
        case 'r': buf_.push_back('\r'); break;
        case 't': buf_.push_back('\t'); break;
        case 'u': {
          if (stop - q < 4) return false;
          unsigned cp = 0;
          for (int k = 0; k < 4; ++k) {
            char h = *q++;
            int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0) return false;
            cp = cp * 16 + (unsigned)d;
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) return false;  // surrogates: left to the full parser
          if (cp < 0x80) {
            buf_.push_back((char)cp);
          } else if (cp < 0x800) {
            buf_.push_back((char)(0xC0 | (cp >> 6)));
            buf_.push_back((char)(0x80 | (cp & 0x3F)));
          } else {
            buf_.push_back((char)(0xE0 | (cp >> 12)));
            buf_.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
            buf_.push_back((char)(0x80 | (cp & 0x3F)));
          }
          break;
        }
        default: return false;
      }
    }
    *out = buf_;
    return true;
  }

  // The length of the well-formed UTF-8 sequence of two to four bytes at p
  // (no overlong form, no surrogate, nothing above U+10FFFF), or 0.
  static int Utf8Length(const char* p, const char* end) {
    auto at = [&](int k) { return p + k < end ? (unsigned char)p[k] : 0u; };
    auto cont = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    unsigned c = at(0);
    if (c >= 0xC2 && c <= 0xDF) return cont(at(1), 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
      unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
      return cont(at(1), lo, hi) && cont(at(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
      unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
      return cont(at(1), lo, hi) && cont(at(2), 0x80, 0xBF) && cont(at(3), 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
  }

  const char* p_;
  const char* end_;
  Loader& l_;
  std::string nest_;  // the open objects and arrays: '{' or '['
  std::string buf_;   // the decoded bytes of a string with escapes
};

}  // namespace

std::string ShortPath(const std::string& path) {
  if (path.size() <= 100) return path;
  return path.substr(0, 40) + "..." + path.substr(path.size() - 50);
}

bool IsOperationName(const std::string& name) {
  static const std::unordered_set<std::string> kNames = {
      "WinInitialize", "WinTerminate", "WinCreateMsgQueue", "WinDestroyMsgQueue", "WinBeginEnumWindows",
      "WinGetNextWindow", "WinEndEnumWindows", "WinQueryWindowText", "WinQueryWindow", "WinQueryWindowPos",
      "WinWindowFromID", "WinQueryWindowProcess", "WinSetWindowPos", "WinSetWindowText", "WinSetActiveWindow",
      "WinSetSysModalWindow", "WinSetSysValue", "WinInvalidateRect", "WinFlashWindow", "WinPostMsg",
      "WinSendMsg", "WinGetErrorInfo", "WinFreeErrorInfo", "WinMessageBox", "DosAllocSharedMem",
      "DosGiveSharedMem", "DosBeep"};
  return kNames.count(name) != 0;
}

bool IsControlProgramCall(const std::string& name) { return name.rfind("Dos", 0) == 0; }

bool ParseDesktop(const char* text, std::size_t size, const std::string& fileName, SimDesktop* desk,
                  std::string* error, std::string* release) {
  return ParseDesktopWith(DesktopReader::kFast, text, size, fileName, desk, error, release);
}

bool ParseDesktopWith(DesktopReader reader, const char* text, std::size_t size, const std::string& fileName,
                      SimDesktop* desk, std::string* error, std::string* release) {
  *desk = SimDesktop();
  if (reader == DesktopReader::kFast) {
    bool ok = false;
    {
      Loader loader(*desk);
      try {
        ok = FastReader(text, size, loader).Read();
      } catch (const std::exception&) {  // out of memory: the full parser names the fault
        ok = false;
      }
      if (ok) {
        if (release != nullptr) std::string().swap(*release);
        loader.Link();
        return true;
      }
    }
    // What the fast reader gave up on, the full parser reads and names.
    *desk = SimDesktop();
  }
  // "Desktop file "<name>", <place>: <fault>", the name shortened first when it is all too long.
  auto say = [&](const std::string& placeAndFault) { return FileMessage("Desktop file ", fileName, ", " + placeAndFault); };
  char place[64];
  std::size_t line, column;
  std::size_t deep = FindTooDeep(text, size);
  if (deep < size) {
    LineColumn(text, deep, &line, &column);
    std::snprintf(place, sizeof place, "line %zu, column %zu: ", line, column);
    *error = say(place + ("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"));
    return false;
  }
  Loader loader(*desk);
  SaxEvents events(loader);
  bool ok;
  try {
    ok = Json::sax_parse(text, text + size, &events);
  } catch (const std::exception& e) {  // the parser's own faults (out of memory)
    *desk = SimDesktop();
    *error = say(std::string("line 1, column 1: ") + e.what());
    return false;
  }
  if (ok) {
    if (release != nullptr) std::string().swap(*release);
    loader.Link();
    return true;
  }
  *desk = SimDesktop();
  if (loader.failed()) {
    *error = say(ShortPath(loader.faultPath()) + ": " + loader.faultWhat());
  } else {
    LineColumn(text, std::min(events.syntaxByte(), size), &line, &column);
    std::snprintf(place, sizeof place, "line %zu, column %zu: ", line, column);
    *error = say(place + (events.syntaxError() ? events.syntaxWhat() : std::string("cannot be read")));
  }
  return false;
}
