// The minimal reader that the exported-menu benchmark measures the program
// against: it fetches a GTK program's menu bar over the session bus in one
// pass (every group that the answers name, then the two action groups) and
// prints how many items it got. No X, no layout, no output of the tree.
//
//   menu_reader BUS_NAME MENUBAR_PATH APPLICATION_PATH WINDOW_PATH
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

namespace {

// Reads Start's answer, counting the items and noting the groups that links name.
int ReadMenus(sd_bus_message* m, std::set<std::uint32_t>* linked, long* items) {
  int r = sd_bus_message_enter_container(m, 'a', "(uuaa{sv})");
  while (r > 0 && (r = sd_bus_message_enter_container(m, 'r', "uuaa{sv}")) > 0) {
    std::uint32_t group = 0, menu = 0;
    sd_bus_message_read(m, "uu", &group, &menu);
    sd_bus_message_enter_container(m, 'a', "a{sv}");
    while (sd_bus_message_enter_container(m, 'a', "{sv}") > 0) {
      ++*items;
      while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(m, "s", &key);
        std::uint32_t g = 0, n = 0;
        if ((key[0] == ':') && sd_bus_message_enter_container(m, 'v', "(uu)") > 0) {
          sd_bus_message_read(m, "(uu)", &g, &n);
          linked->insert(g);
          sd_bus_message_exit_container(m);
        } else {
          sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
      }
      sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    sd_bus_message_exit_container(m);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: menu_reader BUS_NAME MENUBAR_PATH APPLICATION_PATH WINDOW_PATH\n");
    return 2;
  }
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return 1;
  std::set<std::uint32_t> linked{0}, asked;
  long items = 0;
  while (linked.size() > asked.size()) {
    std::vector<std::uint32_t> groups;
    for (std::uint32_t g : linked)
      if (!asked.count(g)) groups.push_back(g);
    asked.insert(groups.begin(), groups.end());
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_call(bus, &call, argv[1], argv[2], "org.gtk.Menus", "Start");
    sd_bus_message_append_array(call, 'u', groups.data(), groups.size() * sizeof groups[0]);
    if (sd_bus_call(bus, call, 0, nullptr, &reply) < 0) return 1;
    ReadMenus(reply, &linked, &items);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
  }
  for (int i = 3; i <= 4; ++i) {
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus, argv[1], argv[i], "org.gtk.Actions", "DescribeAll", nullptr, &reply, "") >= 0)
      sd_bus_message_unref(reply);
  }
  std::vector<std::uint32_t> all(asked.begin(), asked.end());
  sd_bus_message* end = nullptr;
  sd_bus_message_new_method_call(bus, &end, argv[1], argv[2], "org.gtk.Menus", "End");
  sd_bus_message_append_array(end, 'u', all.data(), all.size() * sizeof all[0]);
  sd_bus_message_set_expect_reply(end, 0);
  sd_bus_send(bus, end, nullptr);
  sd_bus_message_unref(end);
  sd_bus_flush_close_unref(bus);
  std::printf("%ld items\n", items);
  return 0;
}
