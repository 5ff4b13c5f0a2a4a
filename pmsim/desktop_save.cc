// The desktop file writer. Handles, message values and error ids are written
// as "0x%08X" strings and ids, styles and attributes as "0x%04X" strings, so
// that a saved file reads like the journal; coordinates and process ids stay
// decimal. A sub-menu that belongs to no parent is written inline where it is
// first referred to and as its handle everywhere after.
#include "desktop_save.h"

#include <cinttypes>
#include <cstdio>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "desktop_load.h"

namespace {

using Json = nlohmann::ordered_json;

struct SaveFault {
  std::string what;
};

std::string Hex(std::uint64_t v, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%0*" PRIX64, digits, v);
  return buf;
}

// Turns a byte string into the JSON text whose characters U+0000..U+00FF stand for the bytes.
std::string TextToJson(const std::string& bytes) {
  std::string utf8;
  utf8.reserve(bytes.size());
  for (unsigned char b : bytes) {
    if (b < 0x80) utf8.push_back((char)b);
    else {
      utf8.push_back((char)(0xC0 | (b >> 6)));
      utf8.push_back((char)(0x80 | (b & 0x3F)));
    }
  }
  return utf8;
}

// Appends text with pad after every line feed.
void AppendPadded(std::string* out, const std::string& text, const std::string& pad) {
  std::size_t from = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
    out->append(text, from, nl + 1 - from).append(pad);
    from = nl + 1;
  }
  out->append(text, from, std::string::npos);
}

// Appends value as indented JSON text on a line of its own, every line
// indented by indent more blanks.
void AppendIndented(std::string* out, const Json& value, int indent) {
  std::string pad((std::size_t)indent, ' ');
  out->append(pad);
  AppendPadded(out, value.dump(2, ' ', false), pad);
}

// Appends one member of the top-level object: "key": value.
void Member(std::string* out, bool* first, const char* key, const Json& value) {
  out->append(*first ? "\n" : ",\n");
  *first = false;
  out->append("  \"").append(key).append("\": ");
  AppendPadded(out, value.dump(2, ' ', false), "  ");
}

class Writer {
 public:
  explicit Writer(SimDesktop& desk) : d_(desk) {}

  // Writes the whole desktop as the text of a JSON object, two blanks a level.
  // The windows are turned into JSON and written one top-level window at a
  // time, so that the file is never held twice over as a tree and as text.
  void Top(std::string* out) {
    out->assign("{");
    bool first = true;
    if (!d_.comment.empty()) Member(out, &first, "comment", Json(d_.comment));
    bool anyWindow = false;
    for (HWND h : d_.top) {
      const SimWindow* w = FindLiveWindow(d_, h);
      if (!w) continue;
      if (!anyWindow) {
        out->append(first ? "\n" : ",\n");
        out->append("  \"windows\": [\n");
        first = false;
        anyWindow = true;
      } else {
        out->append(",\n");
      }
      AppendIndented(out, WriteWindow(*w, 1, 1, 1), 4);
    }
    if (anyWindow) out->append("\n  ]");
    if (HWND a = Live(d_.active)) Member(out, &first, "active", Json(Hex(a, 8)));
    if (HWND m = Live(d_.sysModal)) Member(out, &first, "sysModal", Json(Hex(m, 8)));
    if (!d_.sysValues.empty()) {
      Json sv = Json::object();
      for (const auto& [index, value] : d_.sysValues) sv[std::to_string(index)] = value;
      Member(out, &first, "sysValues", sv);
    }
    if (!d_.faults.empty()) {
      Json faults = Json::array();
      for (const SimFault& f : d_.faults) faults.push_back(WriteFault(f));
      Member(out, &first, "faults", faults);
    }
    out->append(first ? "}\n" : "\n}\n");
  }

 private:
  // The handle if it names a live window, else 0 (references to destroyed windows become 0).
  HWND Live(HWND h) { return h && FindLiveWindow(d_, h) ? h : 0; }

  Json WriteWindow(const SimWindow& w, ULONG holderPid, ULONG holderTid, int depth) {
    if (depth > kMaxNesting)
      throw SaveFault{"windows and sub-menus would nest deeper than " + std::to_string(kMaxNesting) + " at " + Hex(w.hwnd, 8)};
    Json j = Json::object();
    if (!w.comment.empty()) j["comment"] = w.comment;
    j["hwnd"] = Hex(w.hwnd, 8);
    if (!w.text.empty()) j["text"] = TextToJson(w.text);
    if (w.id) j["id"] = Hex(w.id, 4);
    if (w.pid != holderPid) j["pid"] = w.pid;
    if (w.tid != holderTid) j["tid"] = w.tid;
    HWND owner = Live(w.owner), frameOwner = Live(w.frameOwner);
    if (owner) j["owner"] = Hex(owner, 8);
    // The reader defaults frameOwner to the owner when both share a parent.
    HWND defaultFrameOwner = 0;
    if (owner && FindLiveWindow(d_, owner)->parent == w.parent) defaultFrameOwner = owner;
    if (frameOwner != defaultFrameOwner) j["frameOwner"] = Hex(frameOwner, 8);
    if (w.x) j["x"] = w.x;
    if (w.y) j["y"] = w.y;
    if (w.cx) j["cx"] = w.cx;
    if (w.cy) j["cy"] = w.cy;
    Json state = Json::array();
    if (w.minimized) state.push_back("minimized");
    if (w.maximized) state.push_back("maximized");
    if (w.hidden) state.push_back("hidden");
    if (w.deactivated) state.push_back("deactivated");
    if (!state.empty()) j["state"] = std::move(state);
    if (w.flashing) j["flashing"] = true;
    if (w.vanishes) j["vanishes"] = true;
    if (!w.posted.empty()) {
      Json posted = Json::array();
      for (const SimPosted& p : w.posted) posted.push_back(Json::array({Hex(p.msg, 8), Hex(p.mp1, 8), Hex(p.mp2, 8)}));
      j["posted"] = std::move(posted);
    }
    if (w.isMenu) {
      Json items = Json::array();
      for (const SimMenuItem& item : w.items) items.push_back(WriteItem(item, w, depth));
      j["items"] = std::move(items);
    }
    Json children = Json::array();
    for (HWND c : w.children)
      if (const SimWindow* child = FindLiveWindow(d_, c)) children.push_back(WriteWindow(*child, w.pid, w.tid, depth + 1));
    if (!children.empty()) j["children"] = std::move(children);
    return j;
  }

  Json WriteItem(const SimMenuItem& item, const SimWindow& menu, int depth) {
    Json j = Json::object();
    if (!item.comment.empty()) j["comment"] = item.comment;
    if (item.id) j["id"] = Hex(item.id, 4);
    if (item.hasText) j["text"] = TextToJson(item.text);
    if (item.style & MIS_SEPARATOR) j["kind"] = "separator";
    if (item.style & ~MIS_SEPARATOR) j["style"] = Hex(item.style & ~MIS_SEPARATOR, 4);
    if (item.attribute) j["attribute"] = Hex(item.attribute, 4);
    if (item.hItem) j["hItem"] = Hex(item.hItem, 8);
    if (const SimWindow* sub = item.submenu ? FindLiveWindow(d_, item.submenu) : nullptr) {
      // Marked before its items are written, so that a reference back to it is a handle.
      if (sub->parent == 0 && written_.insert(sub->hwnd).second) j["submenu"] = WriteWindow(*sub, menu.pid, menu.tid, depth + 1);
      else j["submenu"] = Hex(sub->hwnd, 8);
    }
    return j;
  }

  Json WriteFault(const SimFault& f) {
    Json j = Json::object();
    if (!f.comment.empty()) j["comment"] = f.comment;
    j["call"] = f.call;
    if (f.hasHwnd) {
      if (f.call == "DosGiveSharedMem") j["hwnd"] = f.hwnd;  // read as a process id
      else j["hwnd"] = Hex(f.hwnd, 8);
    }
    if (f.hasMsg) j["msg"] = Hex(f.msg, 8);
    if (IsControlProgramCall(f.call)) j["rc"] = f.rc;
    else {
      j["error"] = Hex(f.error, 8);
      if (!f.message.empty()) j["message"] = TextToJson(f.message);
    }
    if (f.hasTimes) j["times"] = f.times;
    return j;
  }

  SimDesktop& d_;
  std::unordered_set<HWND> written_;
};

}  // namespace

bool RenderDesktop(SimDesktop& desk, std::string* text, std::string* error) {
  DestroyUnreachableMenus(desk);
  try {
    Writer(desk).Top(text);
  } catch (const SaveFault& f) {
    *error = f.what;
    return false;
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
  return true;
}
