// The benchmark's floor on GNOME Shell: a minimal client of ours that makes
// the one List call of TEMBRIAL's extension and prints one line per window
// with the facts that DUMP+ prints, then the count. With --minimize (or
// --unminimize) it then sends that call for every window at once and reads
// the answers after (pipelined), or with --one-by-one each call after the
// last one's answer, as the program's run does. No checks beyond what it
// needs to finish; not a part of the program.
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int answered = 0;
int OnAnswer(sd_bus_message*, void*, sd_bus_error*) {
  ++answered;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* action = nullptr;
  bool oneByOne = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--minimize") == 0) action = "Minimize";
    if (std::strcmp(argv[i], "--unminimize") == 0) action = "Unminimize";
    if (std::strcmp(argv[i], "--one-by-one") == 0) oneByOne = true;
  }
  sd_bus* bus = nullptr;
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_start(bus) < 0)
    return 1;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  if (sd_bus_call_method(bus, "org.gnome.Shell", "/org/tembrial/Windows", "org.tembrial.Windows", "List", &error,
                         &reply, "") < 0)
    return 1;
  unsigned version = 0;
  int width = 0, height = 0;
  sd_bus_message_read(reply, "uii", &version, &width, &height);
  sd_bus_message_enter_container(reply, 'a', "(tssuttiiiiu)");
  int n = 0;
  std::vector<uint64_t> ids;
  for (;;) {
    uint64_t id = 0, owner = 0, xid = 0;
    const char *title = nullptr, *wmClass = nullptr;
    unsigned pid = 0, state = 0;
    int x = 0, y = 0, w = 0, h = 0;
    if (sd_bus_message_read(reply, "(tssuttiiiiu)", &id, &title, &wmClass, &pid, &owner, &xid, &x, &y, &w, &h, &state) <= 0)
      break;
    std::printf("0x%08llX %llu \"%s\" (%d,%d) (%d,%d) %u\n", (unsigned long long)(id & 0x3FFFFFFF),
                (unsigned long long)owner, title, x, height - y - h, w, h, state);
    ids.push_back(id);
    ++n;
  }
  std::printf("%d windows\n", n);
  sd_bus_message_unref(reply);
  if (action) {
    for (uint64_t id : ids) {
      if (oneByOne) {
        sd_bus_message* r = nullptr;
        sd_bus_call_method(bus, "org.gnome.Shell", "/org/tembrial/Windows", "org.tembrial.Windows", action, nullptr, &r,
                           "t", id);
        sd_bus_message_unref(r);
        ++answered;
      } else {
        sd_bus_call_method_async(bus, nullptr, "org.gnome.Shell", "/org/tembrial/Windows", "org.tembrial.Windows", action,
                                 OnAnswer, nullptr, "t", id);
      }
    }
    while (answered < (int)ids.size()) {
      if (sd_bus_process(bus, nullptr) > 0) continue;
      if (sd_bus_wait(bus, 5000000) <= 0) break;
    }
    std::printf("%d answers\n", answered);
  }
  sd_bus_flush_close_unref(bus);
  return 0;
}
