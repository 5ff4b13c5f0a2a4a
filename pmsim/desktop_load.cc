// The desktop file reader. Handles of windows that do not name one are given
// 0x80000001, 0x80000002, ... in the order in which the window objects begin
// in the file text (inline sub-menus included), skipping every handle that
// the file names, so a file always loads to the same handles.
#include "desktop_load.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "journal.h"

namespace {

using Json = nlohmann::ordered_json;

// JSON nesting (objects and arrays) allowed before parsing at all: deep
// enough for kMaxNesting windows and sub-menus, each of which takes at most
// three levels, and shallow enough that no recursive walk can overflow.
constexpr int kMaxJsonDepth = 4 * kMaxNesting + 8;

// A fault found while reading the parsed JSON: where and what.
struct LoadFault {
  std::string path;
  std::string what;
};

[[noreturn]] void Fail(const std::string& path, const std::string& what) { throw LoadFault{path, what}; }

// Reads an unsigned value: a JSON integer or a "0x..." string, at most max.
std::uint64_t ReadUnsigned(const Json& j, const std::string& path, std::uint64_t max) {
  auto range = [&]() {
    char buf[96];
    std::snprintf(buf, sizeof buf, "expected a number from 0 to %" PRIu64 " (or a \"0x...\" string)", max);
    return std::string(buf);
  };
  if (j.is_number_unsigned()) {
    std::uint64_t v = j.get<std::uint64_t>();
    if (v > max) Fail(path, range());
    return v;
  }
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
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
LONG ReadSigned(const Json& j, const std::string& path) {
  if (j.is_number_integer()) {
    if (j.is_number_unsigned()) {
      if (j.get<std::uint64_t>() <= (std::uint64_t)std::numeric_limits<LONG>::max()) return (LONG)j.get<std::uint64_t>();
    } else {
      std::int64_t v = j.get<std::int64_t>();
      if (v >= std::numeric_limits<LONG>::min() && v <= std::numeric_limits<LONG>::max()) return (LONG)v;
    }
  }
  Fail(path, "expected a whole number from -2147483648 to 2147483647");
}

// Reads a text: each character U+0000..U+00FF stands for one byte.
std::string ReadText(const Json& j, const std::string& path) {
  if (!j.is_string()) Fail(path, "expected a text");
  const std::string& s = j.get_ref<const std::string&>();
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
std::string ReadComment(const Json& j, const std::string& path) {
  if (!j.is_string()) Fail(path, "expected a text");
  return j.get<std::string>();
}

bool ReadBool(const Json& j, const std::string& path) {
  if (!j.is_boolean()) Fail(path, "expected true or false");
  return j.get<bool>();
}

const Json& ExpectArray(const Json& j, const std::string& path) {
  if (!j.is_array()) Fail(path, "expected an array");
  return j;
}

const Json& ExpectObject(const Json& j, const std::string& path) {
  if (!j.is_object()) Fail(path, "expected an object");
  return j;
}

std::string At(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }
std::string Field(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

constexpr std::size_t kNoParent = (std::size_t)-1;   // a parentless sub-menu
constexpr std::size_t kDesktop = (std::size_t)-2;    // a top-level window

// The reader's working state while one file is turned into a desktop.
class Loader {
 public:
  explicit Loader(SimDesktop& desk) : d_(desk) {}

  void ReadTop(const Json& j) {
    ExpectObject(j, "top level");
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      const Json& v = it.value();
      if (key == "comment") d_.comment = ReadComment(v, key);
      else if (key == "windows") {
        ExpectArray(v, key);
        for (std::size_t i = 0; i < v.size(); ++i) top_.push_back(ReadWindow(v[i], At(key, i), kDesktop, 1, 1, 1));
      } else if (key == "active") { d_.active = (HWND)ReadUnsigned(v, key, 0xFFFFFFFFu); refs_.push_back({d_.active, key, false}); }
      else if (key == "sysModal") { d_.sysModal = (HWND)ReadUnsigned(v, key, 0xFFFFFFFFu); refs_.push_back({d_.sysModal, key, false}); }
      else if (key == "sysValues") ReadSysValues(v, key);
      else if (key == "faults") {
        ExpectArray(v, key);
        for (std::size_t i = 0; i < v.size(); ++i) d_.faults.push_back(ReadFault(v[i], At(key, i)));
      } else Fail(Field("", key), "unknown field");
    }
    Finish();
  }

 private:
  struct Ref { HWND hwnd; std::string path; bool needMenu; };
  struct Inline { std::size_t win, item, sub; };

  // Reads one window object and everything below it; returns its position.
  std::size_t ReadWindow(const Json& j, const std::string& path, std::size_t parent, ULONG pid, ULONG tid,
                         int depth) {
    if (depth > kMaxNesting) Fail(path, "windows and sub-menus are nested deeper than " + std::to_string(kMaxNesting));
    ExpectObject(j, path);
    std::size_t idx = d_.windows.size();
    d_.windows.emplace_back();
    kids_.emplace_back();
    parents_.push_back(parent);
    explicit_.push_back(false);
    frameOwnerGiven_.push_back(false);
    {
      SimWindow& w = d_.windows[idx];
      w.pid = pid;
      w.tid = tid;
    }
    // Scalars first, so that pid and tid are known before the children inherit them;
    // children and items are read afterwards, still in the file's key order.
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      const Json& v = it.value();
      std::string fp = Field(path, key);
      SimWindow& w = d_.windows[idx];
      if (key == "comment") w.comment = ReadComment(v, fp);
      else if (key == "hwnd") {
        w.hwnd = (HWND)ReadUnsigned(v, fp, 0xFFFFFFFFu);
        if (w.hwnd <= 5) Fail(fp, "handle " + JHex(w.hwnd) + " is reserved (0 to 5 belong to PM)");
        auto seen = named_.emplace(w.hwnd, fp);
        if (!seen.second) Fail(fp, "handle " + JHex(w.hwnd) + " is already used at " + ShortPath(seen.first->second));
        explicit_[idx] = true;
      } else if (key == "text") w.text = ReadText(v, fp);
      else if (key == "id") w.id = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu);
      else if (key == "pid") w.pid = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu);
      else if (key == "tid") w.tid = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu);
      else if (key == "owner") { w.owner = (HWND)ReadUnsigned(v, fp, 0xFFFFFFFFu); refs_.push_back({w.owner, fp, false}); }
      else if (key == "frameOwner") {
        w.frameOwner = (HWND)ReadUnsigned(v, fp, 0xFFFFFFFFu);
        frameOwnerGiven_[idx] = true;
        refs_.push_back({w.frameOwner, fp, false});
      } else if (key == "x") w.x = ReadSigned(v, fp);
      else if (key == "y") w.y = ReadSigned(v, fp);
      else if (key == "cx") w.cx = ReadSigned(v, fp);
      else if (key == "cy") w.cy = ReadSigned(v, fp);
      else if (key == "state") ReadState(v, fp, w);
      else if (key == "flashing") w.flashing = ReadBool(v, fp);
      else if (key == "vanishes") w.vanishes = ReadBool(v, fp);
      else if (key == "posted") ReadPosted(v, fp, w);
      else if (key == "children") ExpectArray(v, fp);
      else if (key == "items") { ExpectArray(v, fp); w.isMenu = true; }
      else Fail(fp, "unknown field");
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      const Json& v = it.value();
      std::string fp = Field(path, key);
      if (key == "children") {
        for (std::size_t i = 0; i < v.size(); ++i) {
          ULONG cpid = d_.windows[idx].pid, ctid = d_.windows[idx].tid;
          std::size_t child = ReadWindow(v[i], At(fp, i), idx, cpid, ctid, depth + 1);
          kids_[idx].push_back(child);
        }
      } else if (key == "items") {
        for (std::size_t i = 0; i < v.size(); ++i) ReadItem(v[i], At(fp, i), idx, depth);
      }
    }
    return idx;
  }

  void ReadState(const Json& v, const std::string& fp, SimWindow& w) {
    ExpectArray(v, fp);
    for (std::size_t i = 0; i < v.size(); ++i) {
      std::string sp = At(fp, i);
      if (!v[i].is_string()) Fail(sp, "expected \"minimized\", \"maximized\", \"hidden\" or \"deactivated\"");
      const std::string& s = v[i].get_ref<const std::string&>();
      if (s == "minimized") w.minimized = true;
      else if (s == "maximized") w.maximized = true;
      else if (s == "hidden") w.hidden = true;
      else if (s == "deactivated") w.deactivated = true;
      else Fail(sp, "expected \"minimized\", \"maximized\", \"hidden\" or \"deactivated\"");
    }
  }

  void ReadPosted(const Json& v, const std::string& fp, SimWindow& w) {
    ExpectArray(v, fp);
    for (std::size_t i = 0; i < v.size(); ++i) {
      std::string mp = At(fp, i);
      if (!v[i].is_array() || v[i].size() != 3) Fail(mp, "expected [msg, mp1, mp2]");
      SimPosted p;
      p.msg = (ULONG)ReadUnsigned(v[i][0], At(mp, 0), 0xFFFFFFFFu);
      p.mp1 = ReadUnsigned(v[i][1], At(mp, 1), std::numeric_limits<std::uintptr_t>::max());
      p.mp2 = ReadUnsigned(v[i][2], At(mp, 2), std::numeric_limits<std::uintptr_t>::max());
      w.posted.push_back(p);
    }
  }

  // Reads one menu item of the menu window at position menu.
  void ReadItem(const Json& j, const std::string& path, std::size_t menu, int depth) {
    ExpectObject(j, path);
    std::size_t itemIdx = d_.windows[menu].items.size();
    d_.windows[menu].items.emplace_back();
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      const Json& v = it.value();
      std::string fp = Field(path, key);
      SimMenuItem& item = d_.windows[menu].items[itemIdx];
      if (key == "comment") item.comment = ReadComment(v, fp);
      else if (key == "id") item.id = (USHORT)ReadUnsigned(v, fp, 0xFFFF);
      else if (key == "text") { item.text = ReadText(v, fp); item.hasText = true; }
      else if (key == "style") item.style |= (USHORT)ReadUnsigned(v, fp, 0xFFFF);
      else if (key == "kind") {
        if (!v.is_string() || v.get_ref<const std::string&>() != "separator") Fail(fp, "expected \"separator\"");
        item.style |= MIS_SEPARATOR;
      } else if (key == "attribute") item.attribute = (USHORT)ReadUnsigned(v, fp, 0xFFFF);
      else if (key == "hItem") item.hItem = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu);
      else if (key == "submenu") {
        if (v.is_object()) {
          ULONG pid = d_.windows[menu].pid, tid = d_.windows[menu].tid;
          std::size_t sub = ReadWindow(v, fp, kNoParent, pid, tid, depth + 1);
          d_.windows[sub].isMenu = true;  // an inline sub-menu is a menu window even without items
          inline_.push_back({menu, itemIdx, sub});
        } else {
          HWND h = (HWND)ReadUnsigned(v, fp, 0xFFFFFFFFu);
          d_.windows[menu].items[itemIdx].submenu = h;
          refs_.push_back({h, fp, true});
        }
      } else Fail(fp, "unknown field");
    }
  }

  void ReadSysValues(const Json& v, const std::string& path) {
    ExpectObject(v, path);
    for (auto it = v.begin(); it != v.end(); ++it) {
      std::string fp = Field(path, it.key());
      const std::string& k = it.key();
      char* end = nullptr;
      long index = std::strtol(k.c_str(), &end, 10);
      if (k.empty() || *end != '\0' || k.size() > 6 || index < 0 || index > kMaxSysValueIndex)
        Fail(fp, "a system value index is a decimal number from 0 to " + std::to_string(kMaxSysValueIndex));
      d_.sysValues[(LONG)index] = ReadSigned(it.value(), fp);
    }
  }

  SimFault ReadFault(const Json& j, const std::string& path) {
    ExpectObject(j, path);
    SimFault f;
    bool hasError = false, hasRc = false;
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      std::string fp = Field(path, key);
      const Json& v = it.value();
      if (key == "comment") f.comment = ReadComment(v, fp);
      else if (key == "call") {
        if (!v.is_string() || !IsOperationName(v.get<std::string>())) Fail(fp, "expected the name of a PM or control-program operation");
        f.call = v.get<std::string>();
      } else if (key == "hwnd") { f.hasHwnd = true; f.hwnd = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu); }
      else if (key == "msg") { f.hasMsg = true; f.msg = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu); }
      else if (key == "error") { hasError = true; f.error = (ERRORID)ReadUnsigned(v, fp, 0xFFFFFFFFu); }
      else if (key == "message") f.message = ReadText(v, fp);
      else if (key == "rc") { hasRc = true; f.rc = (APIRET)ReadUnsigned(v, fp, 0xFFFFFFFFu); }
      else if (key == "times") { f.hasTimes = true; f.times = (ULONG)ReadUnsigned(v, fp, 0xFFFFFFFFu); }
      else Fail(fp, "unknown field");
    }
    if (f.call.empty()) Fail(Field(path, "call"), "missing: a fault names the call that fails");
    bool dos = IsControlProgramCall(f.call);
    if (dos && !hasRc) Fail(Field(path, "rc"), "missing: a failing control-program call needs its return code");
    if (dos && (hasError || j.contains("message"))) Fail(Field(path, hasError ? "error" : "message"), "a control-program call fails with \"rc\", not a PM error");
    if (!dos && !hasError) Fail(Field(path, "error"), "missing: a failing PM call needs its error id");
    if (!dos && hasRc) Fail(Field(path, "rc"), "a PM call fails with \"error\" and \"message\", not an rc");
    if (f.hasMsg && f.call != "WinPostMsg" && f.call != "WinSendMsg") Fail(Field(path, "msg"), "only WinPostMsg and WinSendMsg faults take a message");
    return f;
  }

  // Gives handles, links parents, children and sub-menus, and checks references.
  void Finish() {
    HWND next = 0x80000001u;
    for (std::size_t i = 0; i < d_.windows.size(); ++i) {
      if (explicit_[i]) continue;
      while (named_.count(next)) ++next;
      d_.windows[i].hwnd = next++;
    }
    for (std::size_t i = 0; i < d_.windows.size(); ++i) {
      SimWindow& w = d_.windows[i];
      d_.index[w.hwnd] = i;
      w.parent = parents_[i] == kDesktop ? HWND_DESKTOP : parents_[i] == kNoParent ? 0 : d_.windows[parents_[i]].hwnd;
      for (std::size_t k : kids_[i]) w.children.push_back(d_.windows[k].hwnd);
    }
    for (std::size_t t : top_) d_.top.push_back(d_.windows[t].hwnd);
    for (const Inline& in : inline_) d_.windows[in.win].items[in.item].submenu = d_.windows[in.sub].hwnd;
    for (const Ref& r : refs_) {
      if (r.hwnd == 0 && !r.needMenu) continue;
      auto it = d_.index.find(r.hwnd);
      if (it == d_.index.end()) Fail(r.path, "handle " + JHex(r.hwnd) + " names no window");
      if (r.needMenu && !d_.windows[it->second].isMenu)
        Fail(r.path, "window " + JHex(r.hwnd) + " is not a menu window (it has no \"items\")");
    }
    for (std::size_t i = 0; i < d_.windows.size(); ++i) {
      SimWindow& w = d_.windows[i];
      if (frameOwnerGiven_[i] || !w.owner) continue;
      const SimWindow& owner = d_.windows[d_.index[w.owner]];
      w.frameOwner = owner.parent == w.parent ? w.owner : 0;
    }
  }

  SimDesktop& d_;
  std::vector<std::vector<std::size_t>> kids_;
  std::vector<std::size_t> parents_;
  std::vector<bool> explicit_, frameOwnerGiven_;
  std::vector<std::size_t> top_;
  std::unordered_map<HWND, std::string> named_;
  std::vector<Ref> refs_;
  std::vector<Inline> inline_;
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
  *desk = SimDesktop();
  std::string head = "Desktop file \"" + fileName + "\", ";
  char place[64];
  std::size_t line, column;
  std::size_t deep = FindTooDeep(text, size);
  if (deep < size) {
    LineColumn(text, deep, &line, &column);
    std::snprintf(place, sizeof place, "line %zu, column %zu: ", line, column);
    *error = head + place + "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return false;
  }
  Json root;
  try {
    root = Json::parse(text, text + size);
  } catch (const Json::parse_error& e) {
    // e.byte counts from 1 and names the byte at which the parser gave up.
    std::size_t offset = e.byte > 0 ? (std::size_t)e.byte - 1 : 0;
    if (offset > size) offset = size;
    LineColumn(text, offset, &line, &column);
    std::string what = e.what();
    std::size_t colon = what.find(": ", what.find("parse error"));
    std::string reason = colon == std::string::npos ? what : what.substr(colon + 2);
    std::snprintf(place, sizeof place, "line %zu, column %zu: ", line, column);
    *error = head + place + reason;
    return false;
  } catch (const std::exception& e) {
    *error = head + "line 1, column 1: " + e.what();
    return false;
  }
  if (release != nullptr) std::string().swap(*release);
  try {
    Loader(*desk).ReadTop(root);
  } catch (const LoadFault& f) {
    *desk = SimDesktop();
    *error = head + ShortPath(f.path) + ": " + f.what;
    return false;
  }
  return true;
}
