// The benchmark's floor on KWin: a minimal client of ours that gets the
// facts that DUMP+ prints in one script run and one pipelined pass of
// getWindowInfo: it writes a script, has KWin load and run it, receives the
// windows' facts over the bus, asks every window's maximized state at once,
// unloads the script and prints one line per window. No checks beyond what
// it needs to finish; not a part of the program.
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

sd_bus* bus = nullptr;
std::string facts;
bool got = false;

int OnFacts(sd_bus_message* m, void*, sd_bus_error*) {
  const char* text = nullptr;
  if (sd_bus_message_read(m, "s", &text) >= 0 && text) facts = text;
  got = true;
  return sd_bus_reply_method_return(m, "");
}

int replies = 0;
int OnInfo(sd_bus_message*, void*, sd_bus_error*) {
  ++replies;
  return 0;
}

void Pump(bool* done) {
  while (!*done) {
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) std::exit(1);
    if (r == 0) sd_bus_wait(bus, 3000000);
  }
}

}  // namespace

int main() {
  if (sd_bus_open_user(&bus) < 0) return 1;
  const char* me = nullptr;
  sd_bus_get_unique_name(bus, &me);
  sd_bus_add_object(bus, nullptr, "/l", OnFacts, nullptr);
  std::string script = std::string("var l = workspace.clientList ? workspace.clientList() : workspace.windowList(), o = [];\n"
                                   "for (var i = 0; i < l.length; ++i) { var w = l[i]; if (!(w.normalWindow || w.dialog)) continue;\n"
                                   " var g = w.frameGeometry; o.push([String(w.internalId), String(w.caption), w.transientFor ? "
                                   "String(w.transientFor.internalId) : '', w.pid, w.stackingOrder, g.x, g.y, g.width, g.height, "
                                   "w.minimized, w.active]); }\n"
                                   "callDBus('") + me + "', '/l', 'l.L', 'Facts', JSON.stringify(o));\n";
  char dir[] = "/tmp/kwin-lister-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  std::string path = std::string(dir) + "/l.js";
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs(script.c_str(), f);
  std::fclose(f);
  std::string plugin = "kwin-lister-" + std::to_string(getpid());
  sd_bus_message* reply = nullptr;
  int id = -1;
  if (sd_bus_call_method(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript", nullptr, &reply,
                         "ss", path.c_str(), plugin.c_str()) < 0)
    return 1;
  sd_bus_message_read(reply, "i", &id);
  sd_bus_message_unref(reply);
  sd_bus_call_method(bus, "org.kde.KWin", ("/" + std::to_string(id)).c_str(), "org.kde.kwin.Script", "run", nullptr,
                     nullptr, "");
  Pump(&got);
  unlink(path.c_str());
  rmdir(dir);
  // Every window's id, from the JSON's first fields; then all getWindowInfo calls at once.
  std::vector<std::string> ids;
  for (std::size_t at = facts.find("[\"{"); at != std::string::npos; at = facts.find("[\"{", at + 1))
    ids.push_back(facts.substr(at + 2, 38));
  for (const std::string& uuid : ids)
    sd_bus_call_method_async(bus, nullptr, "org.kde.KWin", "/KWin", "org.kde.KWin", "getWindowInfo", OnInfo, nullptr,
                             "s", uuid.c_str());
  bool all = ids.empty();
  while (!all) {
    if (sd_bus_process(bus, nullptr) == 0) sd_bus_wait(bus, 3000000);
    all = replies >= (int)ids.size();
  }
  sd_bus_call_method(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", nullptr, nullptr, "s",
                     plugin.c_str());
  std::fwrite(facts.data(), 1, facts.size(), stdout);
  std::printf("\n%zu windows\n", ids.size());
  sd_bus_flush_close_unref(bus);
  return 0;
}
