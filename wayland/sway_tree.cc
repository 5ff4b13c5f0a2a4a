// GET_TREE's answer read in one pass: the text is checked as JSON whole, as
// strictly as a general reader would, but only the fields that the windows
// need are kept, in a flat list of containers; no document is built.
#include "sway_tree.h"

#include "wayland_text.h"

#include <locale.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace {

// Deeper nesting than this is no layout that sway makes.
constexpr int kMaxDepth = 200;
constexpr char kMarkPrefix[] = "_tembrial_hidden:";

// A number as JSON readers class it: an integer that fits in 64 bits signed,
// one that fits only unsigned (kept wrapped, as a comparison with a signed
// value sees it), or any other (a fraction, an exponent, or too many digits).
struct Number {
  enum Kind { kSigned, kUnsigned, kOther } kind = kOther;
  std::int64_t value = 0;
};

// What a field held, the last time it came: a key given twice counts once,
// with its last value.
struct IntField {
  bool valid = false;  // a number of kind kSigned
  std::int64_t value = 0;
};

// One container (any object met in a "nodes" or "floating_nodes" list, and
// the root) with the fields that the walk and the windows read.
struct Node {
  enum Type { kOther, kCon, kFloatingCon, kWorkspace } type = kOther;
  IntField id, pid, window, transientFor, fullscreenMode, num;
  bool hasName = false;
  std::string name;
  bool hasShell = false;
  bool xwayland = false;
  bool focused = false, urgent = false;
  bool hasRect = false;
  SwayRect rect, windowRect, decoRect;  // zero where the field was absent or faulty
  std::vector<std::string> marks;
  std::vector<std::int64_t> focus;         // the integers of "focus", unsigned ones wrapped
  std::vector<std::uint32_t> nodes, floatingNodes;  // indices into the list of nodes
};

// The reader: a cursor over the answer, failing for good at the first fault.
class Reader {
 public:
  Reader(const char* begin, const char* end) : at_(begin), end_(end) {}

  // The whole answer: an optional byte order mark, one value, and nothing
  // after it but white space up to the end or a NUL byte.
  bool Document(std::vector<Node>* nodes) {
    nodes_ = nodes;
    if (end_ - at_ >= 1 && (unsigned char)*at_ == 0xEF) {
      if (end_ - at_ < 3 || (unsigned char)at_[1] != 0xBB || (unsigned char)at_[2] != 0xBF) return false;
      at_ += 3;
    }
    Space();
    if (at_ == end_ || *at_ != '{') return false;
    nodes_->emplace_back();
    if (!ReadNode(0, 0)) return false;
    Space();
    return at_ == end_ || *at_ == '\0';
  }

 private:
  const char* at_;
  const char* end_;
  std::vector<Node>* nodes_ = nullptr;
  std::string key_;  // the key being read, reused

  void Space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
  }

  bool Take(char c) {
    Space();
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  // Peeks at the next byte after white space; NUL at the end.
  char Next() {
    Space();
    return at_ == end_ ? '\0' : *at_;
  }

  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool Hex4(unsigned* out) {
    if (end_ - at_ < 4) return false;
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      int h = Hex(at_[i]);
      if (h < 0) return false;
      v = v << 4 | (unsigned)h;
    }
    at_ += 4;
    *out = v;
    return true;
  }

  static void PutUtf8(unsigned cp, std::string* out) {
    if (cp < 0x80) {
      *out += (char)cp;
    } else if (cp < 0x800) {
      *out += (char)(0xC0 | cp >> 6);
      *out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out += (char)(0xE0 | cp >> 12);
      *out += (char)(0x80 | (cp >> 6 & 0x3F));
      *out += (char)(0x80 | (cp & 0x3F));
    } else {
      *out += (char)(0xF0 | cp >> 18);
      *out += (char)(0x80 | (cp >> 12 & 0x3F));
      *out += (char)(0x80 | (cp >> 6 & 0x3F));
      *out += (char)(0x80 | (cp & 0x3F));
    }
  }

  // A string at the cursor (after white space), decoded into out when out is
  // given. Control bytes must be escaped; a \u escape of a UTF-16 surrogate
  // must be a whole pair. Bytes beyond ASCII are taken as they come: the
  // caller repairs those it keeps (sway passes a title's bytes on unchecked).
  bool String(std::string* out) {
    if (!Take('"')) return false;
    if (out) out->clear();
    for (;;) {
      const char* run = at_;
      while (at_ != end_ && *at_ != '"' && *at_ != '\\' && (unsigned char)*at_ >= 0x20) ++at_;
      if (out) out->append(run, at_);
      if (at_ == end_ || (unsigned char)*at_ < 0x20) return false;
      if (*at_++ == '"') return true;
      if (at_ == end_) return false;
      char e = *at_++;
      char plain = e == '"' ? '"' : e == '\\' ? '\\' : e == '/' ? '/' : e == 'b' ? '\b' : e == 'f' ? '\f'
                 : e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : 0;
      if (plain) {
        if (out) *out += plain;
        continue;
      }
      unsigned cp = 0;
      if (e != 'u' || !Hex4(&cp)) return false;
      if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        unsigned low = 0;
        if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
        at_ += 2;
        if (!Hex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      }
      if (out) PutUtf8(cp, out);
    }
  }

  // A string kept as text: valid UTF-8, faulty bytes as U+FFFD.
  bool Text(std::string* out) {
    if (!String(out)) return false;
    for (char c : *out)
      if ((unsigned char)c >= 0x80) {
        *out = RepairUtf8(*out);
        break;
      }
    return true;
  }

  // A number at the cursor, in JSON's grammar; one too large for a double is
  // a fault, as no reader can hold it.
  bool ReadNumber(Number* out) {
    Space();
    const char* start = at_;
    bool negative = at_ != end_ && *at_ == '-';
    if (negative) ++at_;
    if (at_ == end_ || *at_ < '0' || *at_ > '9') return false;
    if (*at_ == '0') {
      ++at_;
    } else {
      while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    }
    const char* intEnd = at_;
    bool fraction = false, exponent = false;
    if (at_ != end_ && *at_ == '.') {
      ++at_;
      if (at_ == end_ || *at_ < '0' || *at_ > '9') return false;
      while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
      fraction = true;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (at_ == end_ || *at_ < '0' || *at_ > '9') return false;
      while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
      exponent = true;
    }
    *out = Number();
    if (!fraction && !exponent) {
      if (negative) {
        std::int64_t v = 0;
        auto [next, fault] = std::from_chars(start, intEnd, v);
        if (fault == std::errc() && next == intEnd) {
          *out = {Number::kSigned, v};
          return true;
        }
      } else {
        std::uint64_t v = 0;
        auto [next, fault] = std::from_chars(start, intEnd, v);
        if (fault == std::errc() && next == intEnd) {
          *out = {v <= (std::uint64_t)INT64_MAX ? Number::kSigned : Number::kUnsigned, (std::int64_t)v};
          return true;
        }
      }
    }
    // Any other number: only whether it is finite matters. strtod in the C
    // locale, not from_chars, whose double reading would load libm for the
    // rounding mode; the grammar above has checked the text already.
    char copy[64];
    std::string longer;
    std::size_t length = (std::size_t)(at_ - start);
    const char* text = copy;
    if (length < sizeof copy) {
      std::memcpy(copy, start, length);
      copy[length] = 0;
    } else {
      longer.assign(start, length);
      text = longer.c_str();
    }
    static const locale_t kC = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    if (!kC) return false;
    char* stop = nullptr;
    errno = 0;
    strtod_l(text, &stop, kC);
    if (stop != text + length) return false;
    // Out of range: too large, or so small that it reads as zero.
    return errno != ERANGE || !TooLarge(start, at_);
  }

  // Whether the number in [start, end), out of a double's range, is so by
  // size (infinite) rather than by smallness (taken as zero).
  static bool TooLarge(const char* start, const char* end) {
    const char* p = start;
    if (*p == '-') ++p;
    // The decimal exponent of the first digit that is not zero.
    std::int64_t scale = 0;
    bool seen = false, point = false;
    for (; p != end && *p != 'e' && *p != 'E'; ++p) {
      if (*p == '.') {
        point = true;
        continue;
      }
      if (!seen && *p == '0') {
        if (point) --scale;
        continue;
      }
      if (!seen) {
        seen = true;
        if (point) --scale;
      } else if (!point) {
        ++scale;
      }
    }
    if (!seen) return false;
    // Beyond this the exponent's size decides alone (the answer's length bounds scale).
    constexpr std::int64_t kExponentCap = 1000000000000000;
    std::int64_t exp = 0;
    if (p != end) {
      ++p;
      bool minus = *p == '-';
      if (*p == '+' || *p == '-') ++p;
      for (; p != end; ++p) exp = exp < kExponentCap ? exp * 10 + (*p - '0') : exp;
      if (minus) exp = -exp;
    }
    return scale + exp > 0;
  }

  bool Literal(const char* word) {
    std::size_t n = std::strlen(word);
    if ((std::size_t)(end_ - at_) < n || std::memcmp(at_, word, n) != 0) return false;
    at_ += n;
    return true;
  }

  // Any value, checked and passed over; nesting is followed with a stack of
  // its own, so that no depth of a hostile answer can exhaust the program's.
  bool Skip() {
    std::string open;  // '{' or '[' for each level entered
    for (;;) {
      // A value.
      char c = Next();
      if (c == '{' || c == '[') {
        ++at_;
        char close = c == '{' ? '}' : ']';
        if (Next() == close) {
          ++at_;
        } else {
          open += c;
          if (c == '{' && (!String(nullptr) || !Take(':'))) return false;
          continue;
        }
      } else if (!Scalar()) {
        return false;
      }
      // What follows the value, closing levels.
      for (;;) {
        if (open.empty()) return true;
        c = Next();
        if (c == ',') {
          ++at_;
          if (open.back() == '{' && (!String(nullptr) || !Take(':'))) return false;
          break;
        }
        if (c != (open.back() == '{' ? '}' : ']')) return false;
        ++at_;
        open.pop_back();
      }
    }
  }

  // A string, number or literal.
  bool Scalar() {
    char c = Next();
    if (c == '"') return String(nullptr);
    if (c == 't') return Literal("true");
    if (c == 'f') return Literal("false");
    if (c == 'n') return Literal("null");
    Number n;
    return ReadNumber(&n);
  }

  // Reads a value for a field that wants an integer: any value is checked,
  // the field keeps a signed 64-bit integer or is marked faulty.
  bool ReadInt(IntField* field) {
    *field = IntField();
    char c = Next();
    if (c != '-' && (c < '0' || c > '9')) return Skip();
    Number n;
    if (!ReadNumber(&n)) return false;
    if (n.kind == Number::kSigned) *field = {true, n.value};
    return true;
  }

  // A field that wants true; any other value reads as false.
  bool ReadFlag(bool* flag) {
    *flag = false;
    if (Next() == 't') {
      if (!Literal("true")) return false;
      *flag = true;
      return true;
    }
    return Skip();
  }

  // A field that wants a string; *has tells whether it was one.
  bool ReadText(bool* has, std::string* text) {
    *has = false;
    text->clear();
    if (Next() != '"') return Skip();
    *has = true;
    return Text(text);
  }

  // The members of an object at the cursor, each key given to member, which
  // reads its value.
  template <typename Member>
  bool Members(Member member) {
    if (!Take('{')) return false;
    if (Next() == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      if (!String(&key_) || !Take(':')) return false;
      // The key is compared before its value is read, which may reuse key_.
      if (!member(key_)) return false;
      char c = Next();
      if (c == '}') {
        ++at_;
        return true;
      }
      if (c != ',') return false;
      ++at_;
    }
  }

  // The elements of an array at the cursor, each read by element.
  template <typename Element>
  bool Elements(Element element) {
    if (!Take('[')) return false;
    if (Next() == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      if (!element()) return false;
      char c = Next();
      if (c == ']') {
        ++at_;
        return true;
      }
      if (c != ',') return false;
      ++at_;
    }
  }

  // A rectangle; absent, faulty or beyond a million in any coordinate, it is
  // zero and *valid false.
  bool ReadRect(SwayRect* r, bool* valid = nullptr) {
    *r = SwayRect();
    if (valid) *valid = false;
    if (Next() != '{') return Skip();
    IntField x, y, w, h;
    bool ok = Members([&](const std::string& key) {
      if (key == "x") return ReadInt(&x);
      if (key == "y") return ReadInt(&y);
      if (key == "width") return ReadInt(&w);
      if (key == "height") return ReadInt(&h);
      return Skip();
    });
    if (!ok) return false;
    if (!x.valid || !y.valid || !w.valid || !h.valid) return true;
    constexpr std::int64_t kFar = 1000000;
    for (std::int64_t v : {x.value, y.value, w.value, h.value})
      if (v < -kFar || v > kFar) return true;
    if (w.value < 0 || h.value < 0) return true;
    *r = {x.value, y.value, w.value, h.value};
    if (valid) *valid = true;
    return true;
  }

  // A list of child containers at depth; those beyond the depth followed
  // and values that are no objects are checked and left out.
  bool ReadChildren(std::uint32_t parent, bool floating, int depth) {
    std::vector<std::uint32_t> list;
    if (Next() != '[') {
      (floating ? (*nodes_)[parent].floatingNodes : (*nodes_)[parent].nodes).clear();
      return Skip();
    }
    bool ok = Elements([&] {
      if (Next() != '{' || depth > kMaxDepth) return Skip();
      // Appending may move the list: the parent is named by its index.
      std::uint32_t index = (std::uint32_t)nodes_->size();
      nodes_->emplace_back();
      list.push_back(index);
      return ReadNode(index, depth);
    });
    (floating ? (*nodes_)[parent].floatingNodes : (*nodes_)[parent].nodes) = std::move(list);
    return ok;
  }

  // The container at the cursor into (*nodes_)[index].
  bool ReadNode(std::uint32_t index, int depth) {
    return Members([&](const std::string& key) {
      Node* n = &(*nodes_)[index];
      switch (key.empty() ? 0 : key[0]) {
        case 'd':
          if (key == "deco_rect") return ReadRect(&n->decoRect);
          break;
        case 'f':
          if (key == "focused") return ReadFlag(&n->focused);
          if (key == "fullscreen_mode") return ReadInt(&n->fullscreenMode);
          if (key == "floating_nodes") return ReadChildren(index, true, depth + 1);
          if (key == "focus") {
            n->focus.clear();
            if (Next() != '[') return Skip();
            return Elements([&] {
              char c = Next();
              if (c != '-' && (c < '0' || c > '9')) return Skip();
              Number v;
              if (!ReadNumber(&v)) return false;
              if (v.kind != Number::kOther) (*nodes_)[index].focus.push_back(v.value);
              return true;
            });
          }
          break;
        case 'i':
          if (key == "id") return ReadInt(&n->id);
          break;
        case 'm':
          if (key == "marks") {
            n->marks.clear();
            if (Next() != '[') return Skip();
            return Elements([&] {
              if (Next() != '"') return Skip();
              std::string mark;
              if (!Text(&mark)) return false;
              (*nodes_)[index].marks.push_back(std::move(mark));
              return true;
            });
          }
          break;
        case 'n':
          if (key == "name") return ReadText(&n->hasName, &n->name);
          if (key == "num") return ReadInt(&n->num);
          if (key == "nodes") return ReadChildren(index, false, depth + 1);
          break;
        case 'p':
          if (key == "pid") return ReadInt(&n->pid);
          break;
        case 'r':
          if (key == "rect") return ReadRect(&n->rect, &n->hasRect);
          break;
        case 's':
          if (key == "shell") {
            std::string shell;
            if (!ReadText(&n->hasShell, &shell)) return false;
            (*nodes_)[index].xwayland = shell == "xwayland";
            return true;
          }
          break;
        case 't':
          if (key == "type") {
            bool has = false;
            std::string type;
            if (!ReadText(&has, &type)) return false;
            n = &(*nodes_)[index];
            n->type = type == "con" ? Node::kCon : type == "floating_con" ? Node::kFloatingCon
                    : type == "workspace" ? Node::kWorkspace : Node::kOther;
            return true;
          }
          break;
        case 'u':
          if (key == "urgent") return ReadFlag(&n->urgent);
          break;
        case 'w':
          if (key == "window") return ReadInt(&n->window);
          if (key == "window_rect") return ReadRect(&n->windowRect);
          if (key == "window_properties") {
            n->transientFor = IntField();
            if (Next() != '{') return Skip();
            return Members([&](const std::string& inner) {
              if (inner == "transient_for") return ReadInt(&(*nodes_)[index].transientFor);
              return Skip();
            });
          }
          break;
      }
      return Skip();
    });
  }
};

// A 32-bit unsigned field (pid, X window ids); 0 when absent or out of range.
std::uint32_t Unsigned32(const IntField& f) {
  return f.valid && f.value > 0 && f.value <= (std::int64_t)UINT32_MAX ? (std::uint32_t)f.value : 0;
}

struct Walk {
  const std::vector<Node>* nodes;
  SwayTree* tree;
  std::unordered_set<std::int64_t> seen;  // an id met twice is taken once
};

// One view's facts.
void AddView(Walk& walk, const Node& node, std::int64_t id, bool floating, bool scratch, std::int64_t workspace) {
  SwayWindow w;
  w.id = id;
  if (node.hasName) w.title = node.name;
  w.pid = Unsigned32(node.pid);
  w.x11 = node.xwayland;
  w.xWindow = Unsigned32(node.window);
  w.transientFor = Unsigned32(node.transientFor);
  w.floating = floating;
  w.focused = node.focused;
  w.urgent = node.urgent;
  w.fullscreen = node.fullscreenMode.valid && node.fullscreenMode.value != 0;
  w.inScratchpad = scratch;
  w.workspace = workspace;
  // sway's rect leaves out the title bar (deco_rect, above it); window_rect
  // is the window's own area within rect.
  const SwayRect &rect = node.rect, &inner = node.windowRect, &deco = node.decoRect;
  w.content = {rect.x + inner.x, rect.y + inner.y, inner.width, inner.height};
  w.container = {rect.x, rect.y - deco.height, rect.width, rect.height + deco.height};
  w.marks = node.marks;
  for (const std::string& mark : w.marks) {
    HiddenPlace place;
    if (ReadHiddenMark(mark, &place) && place.con == id) {
      w.hiddenByUs = true;
      w.ourMark = mark;
      w.hidden = place;
    }
  }
  walk.tree->windows.push_back(std::move(w));
}

// The children of node in its focus order, then those that the order leaves out.
std::vector<std::pair<std::uint32_t, bool>> Children(const Walk& walk, const Node& node) {
  std::vector<std::pair<std::uint32_t, bool>> all, ordered;  // child, floating
  for (std::uint32_t c : node.nodes) all.push_back({c, false});
  for (std::uint32_t c : node.floatingNodes) all.push_back({c, true});
  std::vector<bool> taken(all.size(), false);
  for (std::int64_t f : node.focus)
    for (std::size_t i = 0; i < all.size(); ++i) {
      const IntField& id = (*walk.nodes)[all[i].first].id;
      if (!taken[i] && id.valid && id.value == f) {
        taken[i] = true;
        ordered.push_back(all[i]);
        break;
      }
    }
  for (std::size_t i = 0; i < all.size(); ++i)
    if (!taken[i]) ordered.push_back(all[i]);
  return ordered;
}

void Visit(Walk& walk, std::uint32_t index, bool floating, bool scratch, std::int64_t workspace, int depth) {
  if (depth > kMaxDepth) return;
  const Node& node = (*walk.nodes)[index];
  if (node.type == Node::kWorkspace) {
    scratch = node.hasName && node.name == "__i3_scratch";
    workspace = node.num.valid && node.num.value >= 0 ? node.num.value : -1;
  }
  // A view is a container with a shell; an id whose PM handle would not fit
  // in 32 bits names none.
  if ((node.type == Node::kCon || node.type == Node::kFloatingCon) && node.hasShell) {
    std::int64_t id = node.id.value;
    if (node.id.valid && id > 0 && id <= (std::int64_t)UINT32_MAX - kSwayHandleBase && walk.seen.insert(id).second)
      AddView(walk, node, id, floating || node.type == Node::kFloatingCon, scratch, workspace);
    return;
  }
  for (auto [child, isFloating] : Children(walk, node))
    Visit(walk, child, floating || isFloating, scratch, workspace, depth + 1);
}

}  // namespace

bool ParseSwayTree(const std::string& answer, SwayTree* tree, std::string* error) {
  std::vector<Node> nodes;
  nodes.reserve(256);
  Reader reader(answer.data(), answer.data() + answer.size());
  if (!reader.Document(&nodes)) {
    *error = "sway's tree is no JSON object";
    return false;
  }
  *tree = SwayTree();
  if (!nodes[0].hasRect) {
    *error = "sway's tree has no rectangle of the layout";
    return false;
  }
  tree->bounds = nodes[0].rect;
  Walk walk{&nodes, tree, {}};
  Visit(walk, 0, false, false, -1, 0);
  // Owners: the window whose X window an X11 window is transient for.
  std::unordered_map<std::uint32_t, std::int64_t> byXWindow;
  for (const SwayWindow& w : tree->windows)
    if (w.x11 && w.xWindow) byXWindow[w.xWindow] = w.id;
  for (SwayWindow& w : tree->windows)
    if (w.transientFor && w.transientFor != w.xWindow) {
      auto it = byXWindow.find(w.transientFor);
      if (it != byXWindow.end()) w.owner = it->second;
    }
  return true;
}

std::string HiddenMark(const HiddenPlace& p) {
  std::string mark = kMarkPrefix;
  mark += std::to_string(p.con) + (p.floating ? ":f:" : ":t:") + std::to_string(p.workspace);
  for (std::int64_t v : {p.container.x, p.container.y, p.container.width, p.container.height}) mark += ":" + std::to_string(v);
  return mark;
}

bool ReadHiddenMark(const std::string& mark, HiddenPlace* place) {
  std::size_t prefix = sizeof kMarkPrefix - 1;
  if (mark.compare(0, prefix, kMarkPrefix) != 0) return false;
  // Seven fields: id, kind, workspace, x, y, width, height.
  std::int64_t numbers[6];
  char kind = 0;
  const char* at = mark.data() + prefix;
  const char* end = mark.data() + mark.size();
  for (int field = 0; field < 7; ++field) {
    if (field > 0) {
      if (at == end || *at != ':') return false;
      ++at;
    }
    if (field == 1) {
      if (at == end || (*at != 'f' && *at != 't')) return false;
      kind = *at++;
      continue;
    }
    auto [next, fault] = std::from_chars(at, end, numbers[field == 0 ? 0 : field - 1]);
    if (fault != std::errc()) return false;
    at = next;
  }
  if (at != end) return false;
  place->con = numbers[0];
  place->floating = kind == 'f';
  place->workspace = numbers[1];
  place->container = {numbers[2], numbers[3], numbers[4], numbers[5]};
  return true;
}
