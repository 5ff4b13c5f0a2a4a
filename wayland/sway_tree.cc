// GET_TREE's answer read with nlohmann-json, without exceptions: every
// field is looked up and its kind checked before use.
#include "sway_tree.h"

#include "wayland_text.h"

#include <charconv>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Deeper nesting than this is no layout that sway makes.
constexpr int kMaxDepth = 200;
constexpr char kMarkPrefix[] = "_tembrial_hidden:";

const json* Field(const json& node, const char* key) {
  if (!node.is_object()) return nullptr;
  auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

bool Integer(const json& node, const char* key, std::int64_t* out) {
  const json* f = Field(node, key);
  if (!f || !f->is_number_integer()) return false;
  if (f->is_number_unsigned()) {
    std::uint64_t u = f->get<std::uint64_t>();
    if (u > (std::uint64_t)INT64_MAX) return false;
    *out = (std::int64_t)u;
  } else {
    *out = f->get<std::int64_t>();
  }
  return true;
}

bool Text(const json& node, const char* key, std::string* out) {
  const json* f = Field(node, key);
  if (!f || !f->is_string()) return false;
  *out = f->get<std::string>();
  return true;
}

bool Flag(const json& node, const char* key) {
  const json* f = Field(node, key);
  return f && f->is_boolean() && f->get<bool>();
}

// A rectangle field; coordinates beyond a million are taken for faults.
bool Rect(const json& node, const char* key, SwayRect* r) {
  const json* f = Field(node, key);
  if (!f || !f->is_object()) return false;
  SwayRect out;
  if (!Integer(*f, "x", &out.x) || !Integer(*f, "y", &out.y) || !Integer(*f, "width", &out.width) ||
      !Integer(*f, "height", &out.height))
    return false;
  constexpr std::int64_t kFar = 1000000;
  for (std::int64_t v : {out.x, out.y, out.width, out.height})
    if (v < -kFar || v > kFar) return false;
  if (out.width < 0 || out.height < 0) return false;
  *r = out;
  return true;
}

// A 32-bit unsigned field (pid, X window ids); 0 when absent or out of range.
std::uint32_t Unsigned32(const json& node, const char* key) {
  std::int64_t v = 0;
  return Integer(node, key, &v) && v > 0 && v <= (std::int64_t)UINT32_MAX ? (std::uint32_t)v : 0;
}

struct Walk {
  SwayTree* tree;
  std::unordered_set<std::int64_t> seen;  // an id met twice is taken once
};

// One view's facts.
void AddView(Walk& walk, const json& node, std::int64_t id, bool floating, bool scratch, std::int64_t workspace) {
  SwayWindow w;
  w.id = id;
  std::string name;
  if (Text(node, "name", &name)) w.title = name;
  w.pid = Unsigned32(node, "pid");
  std::string shell;
  w.x11 = Text(node, "shell", &shell) && shell == "xwayland";
  w.xWindow = Unsigned32(node, "window");
  if (const json* props = Field(node, "window_properties")) w.transientFor = Unsigned32(*props, "transient_for");
  w.floating = floating;
  w.focused = Flag(node, "focused");
  w.urgent = Flag(node, "urgent");
  std::int64_t mode = 0;
  w.fullscreen = Integer(node, "fullscreen_mode", &mode) && mode != 0;
  w.inScratchpad = scratch;
  w.workspace = workspace;
  // sway's rect leaves out the title bar (deco_rect, above it); window_rect
  // is the window's own area within rect.
  SwayRect rect, inner, deco;
  Rect(node, "rect", &rect);
  Rect(node, "window_rect", &inner);
  Rect(node, "deco_rect", &deco);
  w.content = {rect.x + inner.x, rect.y + inner.y, inner.width, inner.height};
  w.container = {rect.x, rect.y - deco.height, rect.width, rect.height + deco.height};
  if (const json* marks = Field(node, "marks"); marks && marks->is_array())
    for (const json& m : *marks)
      if (m.is_string()) {
        w.marks.push_back(m.get<std::string>());
        HiddenPlace place;
        if (ReadHiddenMark(w.marks.back(), &place) && place.con == id) {
          w.hiddenByUs = true;
          w.ourMark = w.marks.back();
          w.hidden = place;
        }
      }
  walk.tree->windows.push_back(std::move(w));
}

// The children of node in its focus order, then those that the order leaves out.
std::vector<std::pair<const json*, bool>> Children(const json& node) {
  std::vector<std::pair<const json*, bool>> all, ordered;  // child, floating
  for (const char* key : {"nodes", "floating_nodes"})
    if (const json* list = Field(node, key); list && list->is_array())
      for (const json& child : *list) all.push_back({&child, std::strcmp(key, "floating_nodes") == 0});
  std::vector<bool> taken(all.size(), false);
  if (const json* focus = Field(node, "focus"); focus && focus->is_array())
    for (const json& f : *focus) {
      if (!f.is_number_integer()) continue;
      for (std::size_t i = 0; i < all.size(); ++i) {
        std::int64_t id = 0;
        if (!taken[i] && Integer(*all[i].first, "id", &id) && f == id) {
          taken[i] = true;
          ordered.push_back(all[i]);
          break;
        }
      }
    }
  for (std::size_t i = 0; i < all.size(); ++i)
    if (!taken[i]) ordered.push_back(all[i]);
  return ordered;
}

void Visit(Walk& walk, const json& node, bool floating, bool scratch, std::int64_t workspace, int depth) {
  if (depth > kMaxDepth || !node.is_object()) return;
  std::string type, name;
  Text(node, "type", &type);
  std::int64_t id = 0;
  bool hasId = Integer(node, "id", &id);
  if (type == "workspace") {
    Text(node, "name", &name);
    scratch = name == "__i3_scratch";
    std::int64_t num = -1;
    workspace = Integer(node, "num", &num) && num >= 0 ? num : -1;
  }
  std::string shell;
  // A view is a container with a shell; an id whose PM handle would not fit
  // in 32 bits names none.
  if ((type == "con" || type == "floating_con") && Text(node, "shell", &shell)) {
    if (hasId && id > 0 && id <= (std::int64_t)UINT32_MAX - kSwayHandleBase && walk.seen.insert(id).second)
      AddView(walk, node, id, floating || type == "floating_con", scratch, workspace);
    return;
  }
  for (auto [child, isFloating] : Children(node)) Visit(walk, *child, floating || isFloating, scratch, workspace, depth + 1);
}

}  // namespace

bool ParseSwayTree(const std::string& answer, SwayTree* tree, std::string* error) {
  // sway passes a title's bytes on as they are; JSON must be UTF-8.
  json root = json::parse(RepairUtf8(answer), nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    *error = "sway's tree is no JSON object";
    return false;
  }
  *tree = SwayTree();
  if (!Rect(root, "rect", &tree->bounds)) {
    *error = "sway's tree has no rectangle of the layout";
    return false;
  }
  Walk walk{tree, {}};
  Visit(walk, root, false, false, -1, 0);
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
