// The session bus of a run, through which exported menus are read: opened
// on the first menu asked for (a run that asks for none never touches it)
// and closed with the run. Every wait on the bus or on a program behind it
// ends at a deadline.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <functional>
#include <string>

namespace linuxmenu {

using Deadline = std::chrono::steady_clock::time_point;

// The longest that one call may wait for its answer, and that one menu may
// take in all (connecting included).
constexpr std::chrono::milliseconds kCallTimeout{2000};
constexpr std::chrono::milliseconds kMenuTimeout{5000};

// The menu reads of one run (held by the run's state): its session bus, or
// why the bus could not be had, kept for the run: every window's menu would
// otherwise wait for the same bus again.
struct MenuReads {
  sd_bus* bus = nullptr;
  bool failed = false;
  std::string failure;
};

// The session bus that DBUS_SESSION_BUS_ADDRESS names, connected and
// greeted, opened on the run's first use and kept for the run; null, with
// *error saying why, when the variable is unset or the bus does not answer
// by the deadline, or sd-bus cannot be loaded (a failure is kept for the
// run: the bus is not tried again).
sd_bus* SessionBus(MenuReads& reads, Deadline deadline, std::string* error);
// Closes the run's session bus (the end of a run); the next SessionBus opens it anew.
void CloseSessionBus(MenuReads& reads);
// Gives the run's open session bus up without closing it: the caller owns it
// now (the Wayland backend hands it to the backend that serves the run). Null when none is open.
sd_bus* ReleaseSessionBus(MenuReads& reads);
// Takes a connected and greeted session bus that another part of the program
// opened as the run's, which CloseSessionBus closes; false, taking nothing,
// when sd-bus cannot be loaded here.
bool AdoptSessionBus(MenuReads& reads, sd_bus* bus);

// A method call's reply, released with it.
class Reply {
 public:
  Reply() = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() { sd_bus_message_unref(m_); }
  // The message, for reading; null before a call succeeded.
  sd_bus_message* get() const { return m_; }
  // Takes over a message (the one before is released).
  void reset(sd_bus_message* m) {
    sd_bus_message_unref(m_);
    m_ = m;
  }

 private:
  sd_bus_message* m_ = nullptr;
};

// Fills in a call's arguments; a negative errno on failure.
using Arguments = std::function<int(sd_bus_message*)>;

// Calls member of interface at path of destination and waits for the reply,
// at most kCallTimeout and never past the deadline. The call never starts a
// service that is not running. False, with *error naming the method and the
// reason (the peer's error, a time-out, a name or path that is not valid).
bool CallMethod(sd_bus* bus, const std::string& destination, const std::string& path, const char* interface,
                const char* member, const Arguments& arguments, Deadline deadline, Reply* reply, std::string* error);
// Sends a call whose reply nobody waits for (a goodbye such as org.gtk.Menus.End).
void CallWithoutReply(sd_bus* bus, const std::string& destination, const std::string& path, const char* interface,
                      const char* member, const Arguments& arguments);

}  // namespace linuxmenu
