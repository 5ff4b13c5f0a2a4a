// The desktop file's loader: the fields of each kind of object, and the
// desktop built from the parser's events.
#include "desktop_loader.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "desktop_load.h"
#include "journal.h"

namespace desktop_read {

namespace {

// While the text is read, a window's parent field holds no handle but its holder: this value for a
// top-level window, the holder's index for a child, the index with kSubmenuBit for an inline
// sub-menu. Handles may be given late or not at all, so only indexes are known by then. Finish
// gives the missing handles and checks the references; Link, which must follow it, puts handles in
// the parent fields. SlotOf, Place and WindowPath read the early form and so work only before
// Link.
constexpr std::uint32_t kDesktop = 0xFFFFFFFFu;  // the holder of a top-level window

// The fields each kind of object takes, in the order of their bits.
// (An empty name ends each list.)
constexpr std::string_view kTopFields[] = {"comment", "windows", "active", "sysModal", "sysValues", "faults", ""};
// A name's position is its bit in Frame::seen, here 0 to 18. key() shifts 1u by it, so a list
// can't grow past 32 names.
constexpr std::string_view kWindowFields[] = {"comment", "hwnd", "text", "id", "pid", "tid", "owner", "frameOwner", "x", "y",
                                              "cx", "cy", "state", "flashing", "vanishes", "listed", "posted", "children", "items", ""};
constexpr std::string_view kItemFields[] = {"comment", "id", "text", "style", "kind", "attribute", "hItem", "submenu", ""};
constexpr std::string_view kFaultFields[] = {"comment", "call", "hwnd", "msg", "fl", "id", "passes", "error", "message", "rc", "times", ""};

// The bit of key among fields, or -1 for an unknown field.
constexpr int FieldBit(const std::string_view* fields, std::string_view key) {
  // Comparing sizes first also guards key[0]: the listed names are not empty, so an empty key
  // fails there before its first byte is read.
  for (int i = 0; !fields[i].empty(); ++i)
    if (key.size() == fields[i].size() && key[0] == fields[i][0] && key == fields[i]) return i;
  return -1;
}

// The bit of a field that the list has, found when compiling.
consteval int Bit(const std::string_view* fields, std::string_view name) { return FieldBit(fields, name); }

// A key's slot in a field table: its length and its first and last bytes,
// which tell every field of each kind apart (checked when compiling), so
// that a key is compared with one field at most.
constexpr std::size_t kFieldSlots = 64;
// "hwnd" gives 4 * 9 + 104 + 100 = 240, and 240 % 64 is slot 48. The key must not be empty, since
// front() and back() need a byte; LookUpField sees to that.
constexpr std::size_t FieldSlot(std::string_view key) {
  return (key.size() * 9 + (unsigned char)key.front() + (unsigned char)key.back()) % kFieldSlots;
}

// Per slot, the bit of the field there plus one, or 0 for none.
struct FieldTable {
  unsigned char bit[kFieldSlots] = {};
  bool distinct = true;  // no two fields share a slot
  // Stores each bit plus one, so that 0 can mean an empty slot: "hwnd", bit 1 of the window
  // fields, puts 2 in slot 48. On a clash the later field takes the slot and distinct turns false
  // for good.
  constexpr explicit FieldTable(const std::string_view* fields) {
    for (int i = 0; !fields[i].empty(); ++i) {
      unsigned char& at = bit[FieldSlot(fields[i])];
      distinct = distinct && at == 0;
      at = (unsigned char)(i + 1);
    }
  }
};
constexpr FieldTable kTopTable{kTopFields}, kWindowTable{kWindowFields}, kItemTable{kItemFields},
    kFaultTable{kFaultFields};
// Slots must differ only within one table; "comment" has the same slot in all four, which does no
// harm.
static_assert(kTopTable.distinct && kWindowTable.distinct && kItemTable.distinct && kFaultTable.distinct,
              "two fields of a kind share a slot: change FieldSlot");

// FieldBit through the kind's table.
int LookUpField(const std::string_view* fields, const FieldTable& table, std::string_view key) {
  if (key.empty()) return -1;
  int bit = table.bit[FieldSlot(key)] - 1;
  // The comparison is still needed, because an unknown key can land on a used slot: "hold" has the
  // length and end bytes of "hwnd", finds bit 1 there and is turned down only here.
  return bit >= 0 && fields[bit] == key ? bit : -1;
}

}  // namespace

// Begin comes first, so that Scalar and Here see the count with this value in it: the first
// element of a list is read with next at 1.
bool DesktopLoader::value(const JValue& v) {
  Begin();
  return Scalar(v);
}

// What an object means depends on the frame that holds it: the holder's context and, for an
// object, the field just read. Pushing a frame may move the others, so f must not be used after a
// push; what is needed later is copied out first.
bool DesktopLoader::start_object() {
  if (stack_.empty()) { stack_.push_back(Frame(Ctx::kTop)); return true; }
  Begin();
  Frame& f = stack_.back();
  switch (f.ctx) {
    case Ctx::kTop:
      if (f.bit == Bit(kTopFields, "sysValues")) { stack_.push_back(Frame(Ctx::kSysValues)); return true; }
      break;
    case Ctx::kWindowList:
      // The window is made as its object opens, before its fields are read, so windows are
      // numbered in document order and a holder comes before what it holds.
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
      // The frame keeps the menu's index and the item's position, not a pointer to the item, since
      // the list can still grow; ItemField finds the item again for each field.
      stack_.push_back(Frame(Ctx::kItem, menu, pos, depth));
      return true;
    }
    case Ctx::kItem:
      if (f.bit == Bit(kItemFields, "submenu")) {
        std::size_t item = f.item;
        // The sub-menu counts as one level deeper than its menu, so chains of sub-menus meet the
        // same nesting limit as children do.
        if (!StartWindow(Slot::kSubmenu, f.win, f.depth + 1)) return false;
        std::size_t sub = stack_.back().win;
        d_.windows.Record(sub).Set(SimWindow::kIsMenu, true);  // an inline sub-menu is a menu window even without items
        // Sub-menus are recorded as they open, so inline_ is in rising order of sub, which the
        // search in Place needs. The menu is read from the stack since f may no longer be valid
        // after StartWindow's push.
        inline_.push_back({(std::uint32_t)stack_[stack_.size() - 2].win, (std::uint32_t)item, (std::uint32_t)sub});
        return true;
      }
      break;
    case Ctx::kFaults:
      // One fault is built at a time in fault_, so it and its three flags start afresh here;
      // otherwise an "rc" of the fault before would count as given for this one.
      fault_ = SimFault();
      faultHasError_ = faultHasRc_ = faultHasMessage_ = false;
      stack_.push_back(Frame(Ctx::kFault));
      return true;
    case Ctx::kPosted:
    case Ctx::kEntry:
      // An object inside an entry is reported at the entry, as in "posted[2]", so the entry's own
      // frame is left off the path.
      return Refuse(Here(stack_.size() - (f.ctx == Ctx::kEntry ? 1 : 0)), "expected [msg, mp1, mp2]");
    default:
      break;
  }
  // Scalar passes the wrong kind on to the reader of the field, which can then say what it
  // expected there.
  return Scalar(JValue{JValue::kObject});  // an object where something else belongs
}

bool DesktopLoader::start_array() {
  if (stack_.empty()) return Refuse("top level", "expected an object");
  Begin();
  Frame& f = stack_.back();
  switch (f.ctx) {
    case Ctx::kTop:
      // Top-level windows have depth 1, and each "children" list adds one; StartWindow checks the
      // sum.
      if (f.bit == Bit(kTopFields, "windows")) { stack_.push_back(Frame(Ctx::kWindowList, kDesktop, 0, 1)); return true; }
      if (f.bit == Bit(kTopFields, "faults")) { stack_.push_back(Frame(Ctx::kFaults)); return true; }
      break;
    case Ctx::kWindow: {
      std::size_t win = f.win;
      int depth = f.depth;
      if (f.bit == Bit(kWindowFields, "children")) { stack_.push_back(Frame(Ctx::kWindowList, win, 0, depth + 1)); return true; }
      if (f.bit == Bit(kWindowFields, "items")) {
        // Set as the list opens, so a window with an empty "items" is a menu too and passes the
        // menu check in Finish.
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
      // The entry is added before its numbers are known. Scalar fills it through back(), which
      // stays the right entry as entries don't nest.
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

// Settles which field the next value belongs to, and leaves it in the frame for the value, object
// or array event that follows. Only "sysValues" has no list of names: its keys are numbers, which
// SysValueIndex checks.
bool DesktopLoader::key(std::string_view k) {
  Frame& f = stack_.back();
  const std::string_view* fields = FieldsOf(f.ctx);
  if (!fields) {
    f.key.assign(k);
    return SysValueIndex(f);
  }
  // A known field is named by its bit: its text is kept only when unknown.
  const FieldTable& table = fields == kWindowFields ? kWindowTable : fields == kItemFields ? kItemTable
                             : fields == kTopFields ? kTopTable : kFaultTable;
  f.bit = LookUpField(fields, table, k);
  if (f.bit < 0) {
    // With no bit to name it, KeyOf needs the text itself to put the unknown field in the
    // message's path.
    f.key.assign(k);
    return Refuse(Here(stack_.size()), "unknown field");
  }
  // Other steps count on a field coming once per object: a skipped zero or empty value has no
  // earlier one to clear, and a window has at most one pid and one tid in given_.
  if (f.seen & (1u << f.bit)) return Refuse(Here(stack_.size()), "given more than once");
  f.seen |= 1u << f.bit;
  return true;
}

bool DesktopLoader::end_object() {
  // EndFault must run before the pop, as it takes the fault's path from the stack. Finish runs
  // after the outermost object is popped, when the stack is empty, so it builds its paths from the
  // windows instead.
  if (stack_.back().ctx == Ctx::kFault && !EndFault()) return false;
  stack_.pop_back();
  if (stack_.empty()) return Finish();
  return true;
}

bool DesktopLoader::end_array() {
  const Frame& f = stack_.back();
  // Only a short entry gets this far, since a fourth element is refused as it is read.
  if (f.ctx == Ctx::kEntry && f.next != 3) return Refuse(Here(stack_.size() - 1), "expected [msg, mp1, mp2]");
  // The counts let Link size its lists exactly. An inner list closes before the one around it, so
  // childCounts_ is not in window order.
  if (f.ctx == Ctx::kWindowList && f.win == kDesktop) tops_ = f.next;
  else if (f.ctx == Ctx::kWindowList && f.next) childCounts_.push_back({(std::uint32_t)f.win, (std::uint32_t)f.next});
  stack_.pop_back();
  return true;
}

// Keeps the fault in its two parts and returns false, so that a caller can refuse in one return
// statement. Faults thrown by the field readers end here too, by way of Scalar.
bool DesktopLoader::Refuse(const std::string& path, const std::string& what) {
  failed_ = true;
  faultPath_ = path;
  faultWhat_ = what;
  return false;
}

const std::string_view* DesktopLoader::FieldsOf(Ctx ctx) {
  return ctx == Ctx::kTop ? kTopFields : ctx == Ctx::kWindow ? kWindowFields : ctx == Ctx::kItem ? kItemFields
                                         : ctx == Ctx::kFault ? kFaultFields : nullptr;
}

// Falls back to the kept text for an unknown field and for a key of "sysValues", which has no bit.
std::string_view DesktopLoader::KeyOf(const Frame& f) {
  const std::string_view* fields = FieldsOf(f.ctx);
  return fields && f.bit >= 0 ? fields[f.bit] : std::string_view(f.key);
}

bool DesktopLoader::IsArray(Ctx ctx) {
  return ctx == Ctx::kWindowList || ctx == Ctx::kItems || ctx == Ctx::kState || ctx == Ctx::kPosted ||
         ctx == Ctx::kEntry || ctx == Ctx::kFaults;
}

// Counts an element as it begins, so next is one past the element being read. Frames of objects
// are left alone: there the key gives the place.
void DesktopLoader::Begin() {
  if (!stack_.empty() && IsArray(stack_.back().ctx)) ++stack_.back().next;
}

// Joins the first n frames into a path, such as "windows[2].children[0].text" for five frames;
// with n at 4 it stops at "windows[2].children[0]", the window itself. A list that has no element
// yet shows as [0].
std::string DesktopLoader::Here(std::size_t n) const {
  std::string path;
  for (std::size_t i = 0; i < n && i < stack_.size(); ++i) {
    const Frame& f = stack_[i];
    if (IsArray(f.ctx)) path.append("[").append(std::to_string(f.next ? f.next - 1 : 0)).append("]");
    else path.append(path.empty() ? "" : ".").append(KeyOf(f));
  }
  return path;
}

// Names any window already added, even when the stack has left it, by climbing the holders to the
// top level and then writing the path from there down, as in "windows[0].items[3].submenu".
std::string DesktopLoader::WindowPath(std::size_t w) const {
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

Slot DesktopLoader::SlotOf(std::size_t w) const {
  HWND p = d_.windows.Record(w).parent;
  // kDesktop has all its bits set, the sub-menu bit among them, so it must be tested first.
  return p == kDesktop ? Slot::kTop : (p & kSubmenuBit) ? Slot::kSubmenu : Slot::kChild;
}

// A window's position is the number of earlier windows with the same parent value. If windows 1
// and 3 are children of 0, and 2 is a child of 1, Place(3) looks at 1 and 2, counts only 1 and
// gives children[1]. The sub-menu bit keeps inline sub-menus out of the count. The scan is slow on
// a large desktop, but is used here only to word a fault.
std::size_t DesktopLoader::Place(std::size_t w) const {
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

// The depth is checked before anything is added. explicit_ and frameOwnerGiven_ grow together with
// d_.windows, as one index serves all three.
bool DesktopLoader::StartWindow(Slot slot, std::size_t holder, int depth) {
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

// Takes a plain value, or the bare kind of an object or array that has no place here, to the
// reader for the current frame.
bool DesktopLoader::Scalar(const JValue& v) {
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
      // The index was left in f.item by SysValueIndex when the key was read.
      case Ctx::kSysValues: d_.sysValues[(LONG)f.item] = ReadSigned(v, fp); return true;
      case Ctx::kWindowList:
      case Ctx::kItems:
      case Ctx::kFaults: return Refuse(Here(stack_.size()), "expected an object");
      case Ctx::kPosted: return Refuse(Here(stack_.size()), "expected [msg, mp1, mp2]");
      case Ctx::kEntry: {
        SimPosted& p = d_.MutablePosted(d_.windows.Record(f.win)).back();
        // next already counts this element, so 1, 2 and 3 stand for msg, mp1 and mp2. The message
        // is limited to 32 bits, the parameters to the width of a pointer.
        if (f.next == 1) p.msg = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu);
        else if (f.next == 2) p.mp1 = ReadUnsigned(v, fp, std::numeric_limits<std::uintptr_t>::max());
        else if (f.next == 3) p.mp2 = ReadUnsigned(v, fp, std::numeric_limits<std::uintptr_t>::max());
        else return Refuse(Here(stack_.size() - 1), "expected [msg, mp1, mp2]");
        return true;
      }
      case Ctx::kState: return StateWord(f.win, v, fp);
    }
  } catch (const LoadFault& fault) {
    // A LoadFault without a path belongs to the value being read, and the stack still points at
    // it.
    return Refuse(fault.path.empty() ? Here(stack_.size()) : fault.path, fault.what);
  }
  return true;
}

// A proper list or object for these fields is taken by start_array or start_object, so what comes
// to ExpectArray or ExpectObject here is of another kind. The handles go to refs_ for Finish to
// check, since their windows may come later in the text.
bool DesktopLoader::TopField(int key, const JValue& v, const std::string& fp) {
  if (key == Bit(kTopFields, "comment")) d_.comment = ReadComment(v, fp);
  else if (key == Bit(kTopFields, "windows") || key == Bit(kTopFields, "faults")) ExpectArray(v, fp);
  else if (key == Bit(kTopFields, "sysValues")) ExpectObject(v, fp);
  else if (key == Bit(kTopFields, "active")) { d_.active = (HWND)ReadUnsigned(v, fp, 0xFFFFFFFFu); refs_.push_back({d_.active, 0, kRefActive, false, 0}); }
  else if (key == Bit(kTopFields, "sysModal")) { d_.sysModal = (HWND)ReadUnsigned(v, fp, 0xFFFFFFFFu); refs_.push_back({d_.sysModal, 0, kRefSysModal, false, 0}); }
  return true;
}

// Zero numbers and empty texts are mostly not stored, so that a window keeps its defaults and
// needs no extra record for them. pid and tid wait in given_, because a window without them takes
// its holder's, and the holder's may follow its children in the text.
bool DesktopLoader::WindowField(std::size_t idx, int key, const JValue& v, const std::string& fp) {
  SimWindow& w = d_.windows.Record(idx);
  if (key == Bit(kWindowFields, "comment")) { std::string c = ReadComment(v, fp); if (!c.empty() || w.more) d_.Texts(w).comment = std::move(c); }
  else if (key == Bit(kWindowFields, "hwnd")) {
    w.hwnd = (HWND)ReadUnsigned(v, fp, 0xFFFFFFFFu);
    // 5 is refused and 6 is taken. This also bars 0, which other fields use for no window.
    if (w.hwnd <= 5) Fail(fp, "handle " + JHex(w.hwnd) + " is reserved (0 to 5 belong to PM)");
    std::size_t at = 0;
    // AddNamed puts the index of the handle's first user in at, so the message can name both
    // places.
    if (!d_.index.AddNamed(w.hwnd, idx, &at)) Fail(fp, "handle " + JHex(w.hwnd) + " is already used at " + ShortPath(Field(WindowPath(at), "hwnd")));
    explicit_[idx] = true;
  } else if (key == Bit(kWindowFields, "text")) { std::string t = ReadText(v, fp); if (!t.empty() || w.more) d_.Texts(w).text = std::move(t); }
  else if (key == Bit(kWindowFields, "id")) { ULONG id = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu); if (id) d_.More(w).id = id; }
  else if (key == Bit(kWindowFields, "pid")) given_.push_back({(std::uint32_t)idx, (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu), false});
  else if (key == Bit(kWindowFields, "tid")) given_.push_back({(std::uint32_t)idx, (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu), true});
  else if (key == Bit(kWindowFields, "owner")) {
    HWND owner = (HWND)ReadUnsigned(v, fp, 0xFFFFFFFFu);
    if (owner) d_.More(w).owner = owner;
    // A 0 is recorded as well, and Finish passes over it.
    refs_.push_back({owner, (std::uint32_t)idx, kRefOwner, false, 0});
  } else if (key == Bit(kWindowFields, "frameOwner")) {
    HWND frameOwner = (HWND)ReadUnsigned(v, fp, 0xFFFFFFFFu);
    if (frameOwner) d_.More(w).frameOwner = frameOwner;
    // Tells a "frameOwner" of 0, which stands as given, from a missing one, which Link works out
    // from the owner.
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

// Called once per word of the list. Each word only adds its bit, so order and repeats don't
// matter, and "hidden" with "minimized" sets both. A value that is no string leaves s null and
// fails like an unknown word.
bool DesktopLoader::StateWord(std::size_t idx, const JValue& v, const std::string& fp) {
  SimWindow& w = d_.windows.Record(idx);
  const std::string_view* s = v.kind == JValue::kString ? &v.s : nullptr;
  if (s && *s == "minimized") w.Set(SimWindow::kMinimized, true);
  else if (s && *s == "maximized") w.Set(SimWindow::kMaximized, true);
  else if (s && *s == "hidden") w.Set(SimWindow::kHidden, true);
  else if (s && *s == "deactivated") w.Set(SimWindow::kDeactivated, true);
  else Fail(fp, "expected \"minimized\", \"maximized\", \"hidden\" or \"deactivated\"");
  return true;
}

// hasText is set even for an empty text, which keeps an item with "" apart from one with no text
// at all.
bool DesktopLoader::ItemField(std::size_t menu, std::size_t pos, int key, const JValue& v, const std::string& fp) {
  SimMenuItem& item = d_.MutableItems(d_.windows.Record(menu))[pos];
  if (key == Bit(kItemFields, "comment")) { std::string c = ReadComment(v, fp); if (!c.empty() || item.texts) d_.MutableItemTexts(item).comment = std::move(c); }
  else if (key == Bit(kItemFields, "id")) item.id = (USHORT)ReadUnsigned(v, fp, 0xFFFF);
  else if (key == Bit(kItemFields, "text")) { std::string t = ReadText(v, fp); if (!t.empty() || item.texts) d_.MutableItemTexts(item).text = std::move(t); item.hasText = true; }
  else if (key == Bit(kItemFields, "style")) item.style |= (USHORT)ReadUnsigned(v, fp, 0xFFFF);
  else if (key == Bit(kItemFields, "kind")) {
    if (v.kind != JValue::kString || v.s != "separator") Fail(fp, "expected \"separator\"");
    // Both "style" and "kind" add bits rather than assign, so neither undoes the other, whichever
    // comes first.
    item.style |= MIS_SEPARATOR;
  } else if (key == Bit(kItemFields, "attribute")) item.attribute = (USHORT)ReadUnsigned(v, fp, 0xFFFF);
  else if (key == Bit(kItemFields, "hItem")) item.hItem = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu);
  else if (key == Bit(kItemFields, "submenu")) {
    HWND h = (HWND)ReadUnsigned(v, fp, 0xFFFFFFFFu);
    item.submenu = h;
    // needMenu is true, so Finish wants a real menu window here and refuses even handle 0.
    refs_.push_back({h, (std::uint32_t)menu, kRefSubmenu, true, (std::uint32_t)pos});
  }
  return true;
}

// Checks each field by itself only. Rules between fields wait for EndFault, as the fields may come
// in any order. The has flags tell a given 0 from a field left out.
bool DesktopLoader::FaultField(int key, const JValue& v, const std::string& fp) {
  SimFault& f = fault_;
  if (key == Bit(kFaultFields, "comment")) f.comment = ReadComment(v, fp);
  else if (key == Bit(kFaultFields, "call")) {
    if (v.kind != JValue::kString || !IsOperationName(std::string(v.s))) Fail(fp, "expected the name of a PM or control-program operation");
    f.call = std::string(v.s);
  } else if (key == Bit(kFaultFields, "hwnd")) { f.hasHwnd = true; f.hwnd = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu); }
  else if (key == Bit(kFaultFields, "msg")) { f.hasMsg = true; f.msg = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu); }
  else if (key == Bit(kFaultFields, "fl")) {
    f.fl = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu);
    // fl has no such flag: its 0 means not given, so a written 0 has to be refused.
    if (f.fl == 0) Fail(fp, "expected flags other than 0: a fault's flags name the calls it takes");
  } else if (key == Bit(kFaultFields, "id")) { f.hasId = true; f.id = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu); }
  else if (key == Bit(kFaultFields, "passes")) f.passes = ReadBool(v, fp);
  else if (key == Bit(kFaultFields, "error")) { faultHasError_ = true; f.error = (ERRORID)ReadUnsigned(v, fp, 0xFFFFFFFFu); }
  else if (key == Bit(kFaultFields, "message")) { f.message = ReadText(v, fp); faultHasMessage_ = true; }
  else if (key == Bit(kFaultFields, "rc")) { faultHasRc_ = true; f.rc = (APIRET)ReadUnsigned(v, fp, 0xFFFFFFFFu); }
  else if (key == Bit(kFaultFields, "times")) { f.hasTimes = true; f.times = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu); }
  return true;
}

// "call" is checked first, because it decides the rest: a control-program call needs "rc" and
// takes no "error" or "message", a PM call needs "error" and takes no "rc", and a fault that
// passes takes none of them. The path leaves off the fault's own frame, giving "faults[1]", to
// which the field at fault is added.
bool DesktopLoader::EndFault() {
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

bool DesktopLoader::KeepFault(const std::string& path) {
  const SimFault& f = fault_;
  if (f.hasMsg && f.call != "WinPostMsg" && f.call != "WinSendMsg")
    return Refuse(Field(path, "msg"), "only WinPostMsg and WinSendMsg faults take a message");
  // For WinFlashWindow the flags must be exactly 1; a 3 is refused, though it contains that bit.
  if (f.fl != 0 && f.call != "WinSetWindowPos" && !(f.call == "WinFlashWindow" && f.fl == 1))
    return Refuse(Field(path, "fl"), "only WinSetWindowPos faults take flags (and WinFlashWindow's 1, FLASH ON)");
  if (f.hasId && f.call != "WinWindowFromID") return Refuse(Field(path, "id"), "only WinWindowFromID faults take an id");
  // f is another name for fault_, so the move must come after the last check.
  d_.faults.push_back(std::move(fault_));
  return true;
}

// Takes only the plain spelling: "7" passes, "07" and "1000" don't. Each index so has one
// spelling, and the limit of three digits keeps strtol far from overflow.
bool DesktopLoader::SysValueIndex(Frame& f) {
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

// Finds a reference's place from the window's index, since the stack is empty by the time
// references are checked. The last case is an item's "submenu", the only one that uses r.item.
std::string DesktopLoader::RefPath(const Ref& r) const {
  switch (r.field) {
    case kRefActive: return "active";
    case kRefSysModal: return "sysModal";
    case kRefOwner: return Field(WindowPath(r.win), "owner");
    case kRefFrameOwner: return Field(WindowPath(r.win), "frameOwner");
    default: return Field(At(Field(WindowPath(r.win), "items"), r.item), "submenu");
  }
}

// Does what has to wait for the whole text: gives handles, settles processes, then checks
// references, in that order because a reference can be looked up only when every handle is in the
// index. Link relies on its success and looks owners up without checking again.
bool DesktopLoader::Finish() {
  // The ids come in document order, except a window's that follow its
  // children; each window gives each at most once.
  auto before = [](const Given& a, const Given& b) { return a.win != b.win ? a.win < b.win : a.tid < b.tid; };
  // If window 0 gives its pid after its children, the entry of window 1 stands before it, and the
  // loop below, which goes through given_ once, would miss it.
  if (!std::is_sorted(given_.begin(), given_.end(), before)) std::sort(given_.begin(), given_.end(), before);
  std::size_t next = 0;  // the first of given_ not yet used
  HWND handle = 0x80000001u;
  for (std::size_t i = 0; i < d_.windows.size(); ++i) {
    SimWindow& w = d_.windows.Record(i);
    if (!explicit_[i]) {
      while (d_.index.Contains(handle)) ++handle;
      // Handles named in the text are all in the index by now, so if one window is named
      // 0x80000001, the first unnamed one gets 0x80000002.
      w.hwnd = handle++;
      d_.index.Add(w.hwnd, i);
    }
    // Holders come before what they hold in document order, so theirs are final.
    bool top = SlotOf(i) == Slot::kTop;
    const SimWindow* holder = top ? nullptr : &d_.windows.Record(Holder(i));
    ULONG pid = holder ? d_.Pid(*holder) : 1, tid = holder ? d_.Tid(*holder) : 1;
    // Starts from the holder's pid and tid, or 1 and 1 at top level, and replaces only what was
    // given: under a holder with 7 and 2, a child with just "tid" 3 gets 7 and 3.
    for (; next < given_.size() && given_[next].win == i; ++next) (given_[next].tid ? tid : pid) = given_[next].value;
    // With nothing changed the window shares its holder's process entry, and SetProcess is not
    // needed.
    if (holder && pid == d_.Pid(*holder) && tid == d_.Tid(*holder)) w.setProc(holder->proc());
    else d_.SetProcess(w, pid, tid);
  }
  // The swap gives the memory back, which clear() would not do.
  std::vector<Given>().swap(given_);
  for (std::size_t i : unlisted_) d_.unlisted.insert(d_.windows.Record(i).hwnd);
  for (const Ref& r : refs_) {
    // 0 means no window for the active, modal and owner fields, but not for an item's sub-menu.
    if (r.hwnd == 0 && !r.needMenu) continue;
    std::size_t at = d_.index.Find(r.hwnd);
    if (at == SimHandleIndex::npos) return Refuse(RefPath(r), "handle " + JHex(r.hwnd) + " names no window");
    if (r.needMenu && !d_.windows.Record(at).isMenu())
      return Refuse(RefPath(r), "window " + JHex(r.hwnd) + " is not a menu window (it has no \"items\")");
  }
  return true;
}

// Turns indexes into handles and builds the lists of top-level windows and children. It may run
// only once, since afterwards the parent fields can no longer be read as indexes.
void DesktopLoader::Link() {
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
      // Reads the index from the parent field before it is overwritten. The holder, being earlier,
      // has had its own parent replaced already, but its handle is unchanged.
      HWND parent = d_.windows.Record(w->parent).hwnd;
      d_.children.Get(parent).push_back(w->hwnd);
      w->parent = parent;
    } else {
      // An inline sub-menu goes into neither list; it is reached through its item, which gets the
      // handle below.
      w->parent = 0;
    }
  }
  for (const Inline& in : inline_) d_.MutableItems(d_.windows.Record(in.win))[in.item].submenu = d_.windows.Record(in.sub).hwnd;
  // A window with an owner but no "frameOwner" gets the owner as frame owner if both have the same
  // parent, as two top-level windows do, and otherwise none. This follows the walk, so that the
  // parents compared are the final ones.
  for (std::size_t i = 0; i < d_.windows.size(); ++i) {
    SimWindow& w = d_.windows.Record(i);
    HWND owner = d_.Info(w).owner;
    if (frameOwnerGiven_[i] || !owner) continue;
    const SimWindow& ownerWin = d_.windows.Record(d_.index.Find(owner));
    HWND frameOwner = ownerWin.parent == w.parent ? owner : 0;
    if (frameOwner) d_.More(w).frameOwner = frameOwner;
  }
}

}  // namespace desktop_read
