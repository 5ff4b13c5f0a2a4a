// The run's script. It works on KWin 5.27 and 6 alike by testing for what
// each offers (windowList or clientList, activeWindow or activeClient,
// clientGeometry or only frameGeometry), never by version numbers.
#include "kwin_script.h"

namespace {

// The script, with @BUS@ and @TOKEN@ standing for the run's values. It answers
// Work(token, step, answer) with the next request, a JSON text:
// {"op": name, "id": KWin window id, "n": [whole numbers]}, or "end".
constexpr const char kSource[] = R"JS(// TEMBRIAL's script for one run: it holds the run's bus name and token only.
(function () {
  var bus = "@BUS@", token = "@TOKEN@";
  var path = "/org/tembrial/KWinRun", face = "org.tembrial.KWinRun";
  var maxCaption = @MAXCAPTION@;
  function all() {
    return typeof workspace.windowList === "function" ? workspace.windowList() : workspace.clientList();
  }
  function rect(g) {
    return [Math.round(g.x), Math.round(g.y), Math.round(g.width), Math.round(g.height)];
  }
  function facts(w) {
    var client = w.clientGeometry !== undefined ? w.clientGeometry : w.frameGeometry;
    return {
      id: String(w.internalId), caption: String(w.caption).substring(0, maxCaption),
      owner: w.transientFor ? String(w.transientFor.internalId) : "",
      pid: w.pid > 0 ? w.pid : 0, stacking: w.stackingOrder, client: rect(client), frame: rect(w.frameGeometry),
      minimized: !!w.minimized, active: !!w.active, keepAbove: !!w.keepAbove,
      attention: !!w.demandsAttention, maximizable: !!w.maximizable, x11: w.windowId > 0 ? w.windowId : 0
    };
  }
  function listed(w) {
    return (w.normalWindow || w.dialog) && !w.deleted && w.managed !== false;
  }
  function report() {
    var list = all(), out = [];
    for (var i = 0; i < list.length; ++i) if (listed(list[i])) out.push(facts(list[i]));
    return JSON.stringify({ screens: rect(workspace.virtualScreenGeometry), windows: out });
  }
  function find(id) {
    var list = all();
    for (var i = 0; i < list.length; ++i) if (listed(list[i]) && String(list[i].internalId) === id) return list[i];
    return null;
  }
  function whole(v) {
    return typeof v === "number" && isFinite(v) && Math.floor(v) === v && Math.abs(v) <= 1073741824;
  }
  function act(text) {
    var r = JSON.parse(text);
    if (r === null || typeof r !== "object" || typeof r.op !== "string") return JSON.stringify({ fault: "request" });
    var n = Array.isArray(r.n) ? r.n : [];
    for (var i = 0; i < n.length; ++i) if (!whole(n[i])) return JSON.stringify({ fault: "numbers" });
    if (r.op === "list") return report();
    if (r.op === "unabove") {
      var list = all();
      for (var j = 0; j < list.length; ++j) if (listed(list[j]) && list[j].keepAbove) list[j].keepAbove = false;
      return JSON.stringify({ done: true });
    }
    var w = typeof r.id === "string" ? find(r.id) : null;
    if (!w) return JSON.stringify({ gone: true });
    switch (r.op) {
      case "look": break;
      case "minimize": w.minimized = n[0] !== 0; break;
      case "maximize": w.setMaximize(n[0] !== 0, n[1] !== 0); break;
      case "frame": w.frameGeometry = { x: n[0], y: n[1], width: n[2], height: n[3] }; break;
      case "activate":
        if (workspace.activeWindow !== undefined) workspace.activeWindow = w; else workspace.activeClient = w;
        break;
      case "attention": w.demandsAttention = n[0] !== 0; break;
      case "above": w.keepAbove = n[0] !== 0; break;
      case "close": w.closeWindow(); return JSON.stringify({ done: true });
      default: return JSON.stringify({ fault: "op" });
    }
    return JSON.stringify(facts(w));
  }
  function ask(step, answer) {
    callDBus(bus, path, face, "Work", token, String(step), answer, function (request) {
      var text = String(request);
      if (text === "end") return;
      var next;
      try { next = act(text); } catch (e) { next = JSON.stringify({ fault: "exception" }); }
      ask(step + 1, next);
    });
  }
  ask(0, report());
})();
)JS";

// Replaces every mark in the text by value.
void Put(std::string* text, const std::string& mark, const std::string& value) {
  // The search resumes behind the inserted value, so a value that holds the mark itself is not
  // expanded again and the loop ends. With the mark at offset 10 and the value "42", the next
  // search starts at offset 12. The mark must not be empty: an empty one is found at every
  // position, and the text would grow without end.
  for (std::size_t at = text->find(mark); at != std::string::npos; at = text->find(mark, at + value.size()))
    text->replace(at, mark.size(), value);
}

}  // namespace

// Accepts a colon followed by one or more ASCII letters, digits, dots, underscores or hyphens:
// ":1.42" passes, "org.kde.KWin" fails for want of the colon. KwinScriptSource relies on this to
// put the name between quotes in the script without escaping it.
bool IsUniqueBusName(const std::string& name) {
  // A lone ":" is too short, and 255 is the longest name D-Bus allows.
  if (name.size() < 2 || name.size() > 255 || name[0] != ':') return false;
  // Starts behind the leading colon, which the set below leaves out, so a second one as in ":1:2"
  // is refused.
  for (std::size_t i = 1; i < name.size(); ++i) {
    char c = name[i];
    // Plain ranges do not depend on the locale, and bytes of multibyte characters fail them. "@"
    // must stay out of the set too: a name that held "@TOKEN@" would be filled in by the later
    // replacement.
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

// Gives an empty text for an unusable name, which KwinStartScript reports before it registers its
// object or writes a file.
std::string KwinScriptSource(const std::string& busName, std::uint64_t token) {
  // The one text that enters the source is checked to hold no quote, backslash or line break.
  if (!IsUniqueBusName(busName)) return "";
  std::string text = kSource;
  Put(&text, "@BUS@", busName);
  // The token goes in as decimal digits between quotes. As a JavaScript number it would lose
  // digits above 2^53, and OnRunCall compares it as text with std::to_string of the same value, so
  // both sides must keep this form.
  Put(&text, "@TOKEN@", std::to_string(token));
  // This mark stands without quotes, so the script gets a number. Its substring counts UTF-16
  // units, not bytes: a caption of that many "é" still takes twice as many bytes in UTF-8, so this
  // cut alone does not keep the byte limit.
  Put(&text, "@MAXCAPTION@", std::to_string(kMaxCaptionBytes));
  return text;
}
