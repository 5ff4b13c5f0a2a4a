// The run's session bus, over sd-bus.
#include "session_bus.h"

#include "sd_bus_library.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace linuxmenu {
namespace {

// Microseconds from now to the deadline, at most cap, at least 1.
std::uint64_t MicrosecondsLeft(Deadline deadline, std::chrono::milliseconds cap) {
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
  if (left > cap) left = cap;
  return left.count() > 0 ? (std::uint64_t)left.count() : 1;
}

// The text of a negative errno.
std::string ErrnoText(int r) { return std::strerror(r < 0 ? -r : r); }

// Builds a method call; a negative errno for a name or path that is not valid.
int NewCall(sd_bus* bus, const std::string& destination, const std::string& path, const char* interface,
            const char* member, const Arguments& arguments, sd_bus_message** m) {
  int r = sd_bus_message_new_method_call(bus, m, destination.c_str(), path.c_str(), interface, member);
  if (r < 0) return r;
  // A menu is read from the program that runs; nothing is started for it.
  r = sd_bus_message_set_auto_start(*m, 0);
  if (r >= 0 && arguments) r = arguments(*m);
  if (r < 0) *m = sd_bus_message_unref(*m);
  return r;
}

}  // namespace

sd_bus* SessionBus(MenuReads& reads, Deadline deadline, std::string* error) {
  if (reads.bus) return reads.bus;
  if (reads.failed) {
    *error = reads.failure;
    return nullptr;
  }
  reads.failed = true;
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) {
    *error = reads.failure = "DBUS_SESSION_BUS_ADDRESS is not set";
    return nullptr;
  }
  if (!LoadSdBus(error)) {
    reads.failure = *error;
    return nullptr;
  }
  sd_bus* bus = nullptr;
  int r = sd_bus_new(&bus);
  if (r >= 0) r = sd_bus_set_address(bus, address);
  if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
  if (r >= 0) r = sd_bus_set_method_call_timeout(bus, (std::uint64_t)std::chrono::microseconds(kCallTimeout).count());
  if (r >= 0) r = sd_bus_start(bus);
  // The greeting is waited for here, to the deadline, rather than inside the
  // first call, whose own wait for it is sd-bus's long default.
  while (r >= 0 && (r = sd_bus_is_ready(bus)) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      r = -ETIMEDOUT;
      break;
    }
    r = sd_bus_process(bus, nullptr);
    if (r == 0) r = sd_bus_wait(bus, MicrosecondsLeft(deadline, kCallTimeout));
    if (r >= 0) r = 0;
  }
  if (r < 0) {
    *error = reads.failure = "the bus that DBUS_SESSION_BUS_ADDRESS names cannot be reached: " + ErrnoText(r);
    // Not flushed: a bus that never greeted us would never take the greeting that waits.
    sd_bus_close_unref(bus);
    return nullptr;
  }
  reads.failed = false;
  reads.bus = bus;
  return reads.bus;
}

void CloseSessionBus(MenuReads& reads) {
  reads.failed = false;
  reads.failure.clear();
  if (!reads.bus) return;
  // What is still queued (the goodbyes) goes out first, for a short while at
  // most: sd-bus's own flush would wait for as long as the bus does not read.
  Deadline deadline = std::chrono::steady_clock::now() + kCallTimeout / 4;
  std::uint64_t queued = 0;
  while (sd_bus_get_n_queued_write(reads.bus, &queued) >= 0 && queued > 0 && std::chrono::steady_clock::now() < deadline) {
    int r = sd_bus_process(reads.bus, nullptr);
    if (r < 0) break;
    if (r == 0 && sd_bus_wait(reads.bus, MicrosecondsLeft(deadline, kCallTimeout)) < 0) break;
  }
  reads.bus = sd_bus_close_unref(reads.bus);
}

sd_bus* ReleaseSessionBus(MenuReads& reads) {
  sd_bus* bus = reads.bus;
  reads.bus = nullptr;
  return bus;
}

bool AdoptSessionBus(MenuReads& reads, sd_bus* bus) {
  std::string why;
  // This copy of the forwarding functions is bound to the library that the opener loaded.
  if (!LoadSdBus(&why)) return false;
  CloseSessionBus(reads);
  reads.bus = bus;
  return true;
}

bool CallMethod(sd_bus* bus, const std::string& destination, const std::string& path, const char* interface,
                const char* member, const Arguments& arguments, Deadline deadline, Reply* reply, std::string* error) {
  sd_bus_message* m = nullptr;
  std::string what = std::string(interface) + "." + member + " of " + destination + " at " + path;
  int r = NewCall(bus, destination, path, interface, member, arguments, &m);
  if (r < 0) {
    *error = what + ": " + (r == -EINVAL ? std::string("not a valid bus name or object path") : ErrnoText(r));
    return false;
  }
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* answer = nullptr;
  r = sd_bus_call(bus, m, MicrosecondsLeft(deadline, kCallTimeout), &e, &answer);
  sd_bus_message_unref(m);
  if (r < 0) {
    if (r == -ETIMEDOUT || sd_bus_error_has_name(&e, SD_BUS_ERROR_NO_REPLY))
      *error = what + ": no answer in time";
    else
      *error = what + ": " + (e.message ? e.message : e.name ? e.name : ErrnoText(r));
    sd_bus_error_free(&e);
    return false;
  }
  sd_bus_error_free(&e);
  reply->reset(answer);
  return true;
}

void CallWithoutReply(sd_bus* bus, const std::string& destination, const std::string& path, const char* interface,
                      const char* member, const Arguments& arguments) {
  sd_bus_message* m = nullptr;
  if (NewCall(bus, destination, path, interface, member, arguments, &m) < 0) return;
  if (sd_bus_message_set_expect_reply(m, 0) >= 0) sd_bus_send(bus, m, nullptr);
  sd_bus_message_unref(m);
}

}  // namespace linuxmenu
