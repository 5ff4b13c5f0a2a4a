// The desktop file writer. The text is built directly, never as a JSON tree,
// and without indentation, so that its size does not grow with nesting.
//
// The readable form writes every hwnd, handles, message values and error
// ids as "0x%08X" strings and ids, styles and attributes as "0x%04X"
// strings, so that a saved file reads like the journal, and begins each
// window on a line of its own. When that form would not fit in a desktop
// file, the shortest form is written instead: numbers in decimal (never
// longer than any way of writing them that the reader accepts), a hwnd only
// where the reader would not give that handle by itself, a separator as its
// style bit, and no line breaks; every field so takes at most the bytes it
// took in the file that was read.
//
// A sub-menu that belongs to no parent is written inline at its shallowest
// reference (the first of those in the file) and as its handle everywhere
// else, so that a desktop that loaded always fits the nesting limit again.
#include "desktop_save.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop_load.h"

namespace {

// Appends s as a JSON string. With bytes, each byte of s stands for the
// character U+0000..U+00FF of that value; else s is UTF-8 already (a comment).
void AppendString(std::string* out, const std::string& s, bool bytes) {
  out->push_back('"');
  for (unsigned char c : s) {
    switch (c) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\b': out->append("\\b"); break;
      case '\f': out->append("\\f"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default:
        // Control characters (C1 too, which a text's bytes 0x80 to 0x9F
        // stand for) are escaped, so that a desktop written to a terminal
        // never controls it.
        if (c < 0x20 || c == 0x7F || (bytes && c >= 0x80 && c <= 0x9F)) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out->append(buf);
        } else if (c >= 0x80 && bytes) {
          out->push_back((char)(0xC0 | (c >> 6)));
          out->push_back((char)(0x80 | (c & 0x3F)));
        } else {
          out->push_back((char)c);
        }
    }
  }
  out->push_back('"');
}

class Writer {
 public:
  Writer(SimDesktop& desk, SavedForm form, std::size_t limit, std::string* out)
      : d_(desk), shortest_(form == SavedForm::kShortest), limit_(limit), out_(*out) {}

  // Writes the whole desktop; false when the text grew past the limit or
  // the desktop cannot be written (*error set then).
  bool Top(std::string* error) {
    Place();
    // The text gets all the room it may take at once: pages it never
    // writes cost nothing, and it is never held twice over while it grows.
    if (limit_ <= kMaxDesktopBytes && out_.capacity() < limit_ + kSlack) out_.reserve(limit_ + kSlack);
    out_.assign("{");
    first_ = true;
    if (!d_.comment.empty()) { Key("comment"); AppendString(&out_, d_.comment, false); }
    if (!Windows("windows", d_.top, 1, 1, 1, error)) return false;
    if (HWND a = Live(d_.active)) { Key("active"); Handle(a); }
    if (HWND m = Live(d_.sysModal)) { Key("sysModal"); Handle(m); }
    if (!d_.sysValues.empty()) {
      Key("sysValues");
      out_.push_back('{');
      bool firstValue = true;
      for (const auto& [index, value] : d_.sysValues) {
        if (!firstValue) Comma();
        firstValue = false;
        out_.append("\"").append(std::to_string(index)).append("\":").append(std::to_string(value));
      }
      out_.push_back('}');
    }
    if (!d_.faults.empty()) {
      Key("faults");
      out_.push_back('[');
      for (std::size_t i = 0; i < d_.faults.size(); ++i) {
        if (i) Comma();
        Fault(d_.faults[i]);
      }
      out_.push_back(']');
    }
    out_.append(shortest_ || first_ ? "}\n" : "\n}\n");
    return out_.size() <= limit_;
  }

 private:
  // Finds where each parentless sub-menu is written inline: breadth first
  // from the desktop, so that each lands at its shallowest reference, and in
  // the order in which the file lists things (a window's items before its
  // children), so that among equally shallow ones the first is taken.
  void Place() {
    // Only windows that hold something can lead to a sub-menu.
    bool anyParentless = false;
    for (const SimWindow& w : d_.windows) anyParentless = anyParentless || (!w.destroyed() && w.parent == 0);
    if (!anyParentless) return;
    std::vector<HWND> queue;
    for (HWND h : d_.top)
      if (const SimWindow* w = FindLiveWindow(d_, h); w && Holds(*w)) queue.push_back(h);
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const SimWindow* w = FindLiveWindow(d_, queue[head]);
      const SimItemList& items = d_.Items(*w);
      for (std::size_t pos = 0; pos < items.size(); ++pos) {
        const SimWindow* sub = items[pos].submenu ? FindLiveWindow(d_, items[pos].submenu) : nullptr;
        if (sub && sub->parent == 0 && home_.emplace(sub->hwnd, std::make_pair(w->hwnd, (std::uint32_t)pos)).second) queue.push_back(sub->hwnd);
      }
      for (HWND c : d_.Children(*w))
        if (const SimWindow* child = FindLiveWindow(d_, c); child && Holds(*child)) queue.push_back(c);
    }
  }

  // Whether the window has items or children.
  bool Holds(const SimWindow& w) const { return !d_.Items(w).empty() || !d_.Children(w).empty(); }

  // The handle if it names a live window, else 0 (references to destroyed windows become 0).
  HWND Live(HWND h) { return h && FindLiveWindow(d_, h) ? h : 0; }

  // Starts a member of the object being written: its comma and key.
  // The bytes are gathered first and appended at once: a large desktop has
  // several members per window.
  void Key(std::string_view key) {
    char buf[48];
    if (key.size() > sizeof buf - 6) {  // no field name is that long; written the slow way
      if (!first_) Comma();
      if (depth_ == 0 && !shortest_) out_.push_back('\n');
      first_ = false;
      out_.append("\"").append(key).append(shortest_ ? "\":" : "\": ");
      return;
    }
    char* p = buf;
    if (!first_) {
      *p++ = ',';
      if (!shortest_ && depth_ != 0) *p++ = ' ';
    }
    if (depth_ == 0 && !shortest_) *p++ = '\n';  // the top level's members each on a line
    first_ = false;
    *p++ = '"';
    p = std::copy(key.begin(), key.end(), p);
    *p++ = '"';
    *p++ = ':';
    if (!shortest_) *p++ = ' ';
    out_.append(buf, (std::size_t)(p - buf));
  }

  // Separates the members of an object or the elements of an array; the
  // readable form puts a blank after the comma below the top level.
  void Comma() { out_.append(shortest_ || depth_ == 0 ? "," : ", "); }

  void Number(std::uint64_t v) { Decimal(v); }
  void Signed(LONG v) { Decimal(v); }

  // v in decimal, as std::to_string writes it, without a string of its own.
  template <typename T>
  void Decimal(T v) {
    char buf[24];
    auto done = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, (std::size_t)(done.ptr - buf));
  }

  // A handle, message value or error id: "0x%08X" when readable.
  void Handle(std::uint64_t v) {
    if (shortest_) return Number(v);
    Hex(v, 8);
  }

  // An id, style or attribute: "0x%04X" when readable.
  void Short(std::uint64_t v) {
    if (shortest_) return Number(v);
    Hex(v, 4);
  }

  // v as "0x%0*X" would write it in quotes, with at least width digits;
  // built by hand, since a large desktop has a few of these per window.
  void Hex(std::uint64_t v, int width) {
    char buf[24];  // 16 digits at most, "0x" and the quotes
    char* const end = buf + sizeof buf;
    char* p = end;
    *--p = '"';
    int digits = 0;
    do {
      *--p = "0123456789ABCDEF"[v & 15];
      v >>= 4;
      ++digits;
    } while (v != 0 || digits < width);
    *--p = 'x';
    *--p = '0';
    *--p = '"';
    out_.append(p, (std::size_t)(end - p));
  }

  // Writes the live windows of list as the member key (left out when none is
  // live), each at the given depth below a holder with that process and thread.
  bool Windows(const char* key, const std::vector<HWND>& list, ULONG holderPid, ULONG holderTid, int depth,
               std::string* error) {
    bool any = false;
    for (HWND h : list) {
      const SimWindow* w = FindLiveWindow(d_, h);
      if (!w) continue;
      if (!any) { Key(key); out_.push_back('['); }
      else out_.push_back(',');
      any = true;
      if (!Window(*w, holderPid, holderTid, depth, error)) return false;
    }
    if (any) out_.push_back(']');
    return true;
  }

  bool Window(const SimWindow& w, ULONG holderPid, ULONG holderTid, int depth, std::string* error) {
    if (depth > kMaxNesting) {
      *error = "windows and sub-menus would nest deeper than " + std::to_string(kMaxNesting);
      return false;
    }
    if (!shortest_) out_.push_back('\n');
    out_.push_back('{');
    ++depth_;
    first_ = true;
    const SimWindowMore& more = d_.Info(w);
    const SimComment& comment = d_.Comment(w);
    if (!comment.empty()) { Key("comment"); AppendString(&out_, comment.str(), false); }
    // The reader gives handles from 0x80000001 on, in document order, to the
    // windows that name none. Handles are unique, so the windows that take
    // the next of those in turn can leave theirs out whatever the others name.
    if (!shortest_ || w.hwnd != nextImplicit_) { Key("hwnd"); Handle(w.hwnd); }
    else ++nextImplicit_;
    const std::string& text = d_.Text(w);
    if (!text.empty()) { Key("text"); AppendString(&out_, text, true); }
    if (more.id) { Key("id"); Short(more.id); }
    ULONG pid = d_.Pid(w), tid = d_.Tid(w);
    if (pid != holderPid) { Key("pid"); Number(pid); }
    if (tid != holderTid) { Key("tid"); Number(tid); }
    HWND owner = Live(more.owner), frameOwner = Live(more.frameOwner);
    if (owner) { Key("owner"); Handle(owner); }
    // The reader defaults frameOwner to the owner when both share a parent.
    HWND defaultFrameOwner = owner && FindLiveWindow(d_, owner)->parent == w.parent ? owner : 0;
    if (frameOwner != defaultFrameOwner) { Key("frameOwner"); Handle(frameOwner); }
    if (more.x) { Key("x"); Signed(more.x); }
    if (more.y) { Key("y"); Signed(more.y); }
    if (more.cx) { Key("cx"); Signed(more.cx); }
    if (more.cy) { Key("cy"); Signed(more.cy); }
    if (w.minimized() || w.maximized() || w.hidden() || w.deactivated()) {
      Key("state");
      out_.push_back('[');
      bool any = false;
      for (auto [on, word] : {std::pair{w.minimized(), "\"minimized\""}, std::pair{w.maximized(), "\"maximized\""},
                              std::pair{w.hidden(), "\"hidden\""}, std::pair{w.deactivated(), "\"deactivated\""}}) {
        if (!on) continue;
        if (any) Comma();
        any = true;
        out_.append(word);
      }
      out_.push_back(']');
    }
    if (w.flashing()) { Key("flashing"); out_.append("true"); }
    if (w.vanishes()) { Key("vanishes"); out_.append("true"); }
    if (!d_.unlisted.empty() && d_.unlisted.count(w.hwnd)) { Key("listed"); out_.append("false"); }
    const SimSparseVector<SimPosted>& posted = d_.Posted(w);
    if (!posted.empty()) {
      Key("posted");
      out_.push_back('[');
      for (std::size_t i = 0; i < posted.size(); ++i) {
        const SimPosted& p = posted[i];
        if (i) Comma();
        out_.push_back('[');
        Handle(p.msg);
        Comma();
        Handle(p.mp1);
        Comma();
        Handle(p.mp2);
        out_.push_back(']');
      }
      out_.push_back(']');
    }
    if (w.isMenu()) {
      Key("items");
      out_.push_back('[');
      for (std::size_t pos = 0, n = d_.Items(w).size(); pos < n; ++pos) {
        if (pos) Comma();
        if (!Item(w, pos, depth, error)) return false;
      }
      out_.push_back(']');
    }
    if (!Windows("children", d_.Children(w), pid, tid, depth + 1, error)) return false;
    out_.push_back('}');
    --depth_;
    first_ = false;  // the window was a value of the enclosing member
    return out_.size() <= limit_;
  }

  bool Item(const SimWindow& menu, std::size_t pos, int depth, std::string* error) {
    const SimMenuItem& item = d_.Items(menu)[pos];
    const SimTexts& texts = d_.ItemTexts(item);
    out_.push_back('{');
    ++depth_;
    first_ = true;
    if (!texts.comment.empty()) { Key("comment"); AppendString(&out_, texts.comment.str(), false); }
    if (item.id) { Key("id"); Short(item.id); }
    if (item.hasText) { Key("text"); AppendString(&out_, texts.text, true); }
    if (shortest_) {
      if (item.style) { Key("style"); Number(item.style); }
    } else {
      if (item.style & MIS_SEPARATOR) { Key("kind"); out_.append("\"separator\""); }
      if (item.style & ~MIS_SEPARATOR) { Key("style"); Short(item.style & ~MIS_SEPARATOR); }
    }
    if (item.attribute) { Key("attribute"); Short(item.attribute); }
    if (item.hItem) { Key("hItem"); Handle(item.hItem); }
    if (const SimWindow* sub = item.submenu ? FindLiveWindow(d_, item.submenu) : nullptr) {
      Key("submenu");
      auto home = home_.find(sub->hwnd);
      bool here = sub->parent == 0 && home != home_.end() && home->second.first == menu.hwnd && home->second.second == pos;
      if (!here) {
        Handle(sub->hwnd);
      } else {
        if (!shortest_) out_.pop_back();  // the blank after the key: the sub-menu begins a line
        if (!Window(*sub, d_.Pid(menu), d_.Tid(menu), depth + 1, error)) return false;
      }
    }
    out_.push_back('}');
    --depth_;
    first_ = false;
    return true;
  }

  void Fault(const SimFault& f) {
    out_.push_back('{');
    ++depth_;
    first_ = true;
    if (!f.comment.empty()) { Key("comment"); AppendString(&out_, f.comment, false); }
    Key("call");
    AppendString(&out_, f.call, false);
    if (f.hasHwnd) {
      Key("hwnd");
      if (f.call == "DosGiveSharedMem") Number(f.hwnd);  // read as a process id
      else Handle(f.hwnd);
    }
    if (f.hasMsg) { Key("msg"); Handle(f.msg); }
    if (f.fl != 0) { Key("fl"); Handle(f.fl); }
    if (f.hasId) { Key("id"); Handle(f.id); }
    if (f.passes) { Key("passes"); out_.append("true"); }
    else if (IsControlProgramCall(f.call)) { Key("rc"); Number(f.rc); }
    else {
      Key("error");
      Handle(f.error);
      if (!f.message.empty()) { Key("message"); AppendString(&out_, f.message, true); }
    }
    if (f.hasTimes) { Key("times"); Number(f.times); }
    out_.push_back('}');
    --depth_;
    first_ = false;
  }

  // The most that one window can add past the limit before the writer looks.
  static constexpr std::size_t kSlack = 64 * 1024;

  SimDesktop& d_;
  bool shortest_;
  std::size_t limit_;
  std::string& out_;
  bool first_ = true;  // no member written yet in the object being written
  int depth_ = 0;      // objects open below the top level's
  HWND nextImplicit_ = 0x80000001u;
  std::unordered_map<HWND, std::pair<HWND, std::uint32_t>> home_;  // sub-menu -> (menu, item) written inline
};

}  // namespace

bool RenderDesktopAs(SimDesktop& desk, SavedForm form, std::size_t limit, std::string* text, std::string* error) {
  error->clear();
  return Writer(desk, form, limit, text).Top(error);
}

bool RenderDesktop(SimDesktop& desk, std::string* text, std::string* error) {
  DestroyUnreachableMenus(desk);
  if (RenderDesktopAs(desk, SavedForm::kReadable, kMaxDesktopBytes, text, error)) return true;
  if (!error->empty()) return false;
  if (RenderDesktopAs(desk, SavedForm::kShortest, kMaxDesktopBytes, text, error)) return true;
  if (error->empty())
    *error = "the new desktop would be larger than the " + std::to_string(kMaxDesktopBytes) +
             " bytes a desktop file may have: not saved";
  return false;
}
