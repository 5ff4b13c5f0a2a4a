// The session bus's answer to which desktop serves the run (session_desktop.h).
#include "session_desktop.h"

#ifdef TEMBRIAL_WAYLAND_SESSION_BUS
#include <systemd/sd-bus.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "session_bus.h"
#include "session_handover.h"
#include "shell_interface.h"

namespace {

std::uint64_t NowUsec() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (std::uint64_t)ts.tv_sec * 1000000u + (std::uint64_t)ts.tv_nsec / 1000u;
}

// One question in flight and its answer (a reply or an error), once it came.
struct Pending {
  bool done = false;
  sd_bus_message* answer = nullptr;  // ref'd
  sd_bus_slot* slot = nullptr;
};

int OnAnswer(sd_bus_message* m, void* userdata, sd_bus_error*) {
  Pending* p = static_cast<Pending*>(userdata);
  p->done = true;
  p->answer = sd_bus_message_ref(m);
  return 0;
}

// Sends m without waiting; a question that cannot be sent is done, unanswered.
void Send(sd_bus* bus, sd_bus_message* m, Pending* p) {
  if (!m || sd_bus_call_async(bus, &p->slot, m, OnAnswer, p, kShellCallUsec) < 0) p->done = true;
  sd_bus_message_unref(m);
}

// Runs the bus until both are done or the deadline passes.
void Await(sd_bus* bus, Pending* a, Pending* b, std::uint64_t deadline) {
  while (!a->done || !b->done) {
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) return;
    if (r > 0) continue;
    std::uint64_t now = NowUsec();
    if (now >= deadline || sd_bus_wait(bus, deadline - now) < 0) return;
  }
}

// A new call, auto-start off (the desktop is running or not there); null when it cannot be made.
sd_bus_message* NewCall(sd_bus* bus, const char* destination, const char* path, const char* interface,
                        const char* member) {
  sd_bus_message* m = nullptr;
  int r = sd_bus_message_new_method_call(bus, &m, destination, path, interface, member);
  if (r >= 0) r = sd_bus_message_set_auto_start(m, 0);
  return r >= 0 ? m : sd_bus_message_unref(m);
}

}  // namespace

SessionDesktop AskSessionDesktop(HandedSession* session) {
  *session = HandedSession{};
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return SessionDesktop::kNoAddress;
  std::string why;
  // The question's own reads: the bus goes to the backend that serves the run, or is closed here.
  linuxmenu::MenuReads reads;
  sd_bus* bus = linuxmenu::SessionBus(reads, std::chrono::steady_clock::now() + std::chrono::seconds(1), &why);
  if (!bus) return SessionDesktop::kNone;
  Pending list, kwin;
  Send(bus, NewCall(bus, kShellName, kShellPath, kShellInterface, "List"), &list);
  sd_bus_message* ask = NewCall(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "NameHasOwner");
  if (ask && sd_bus_message_append(ask, "s", "org.kde.KWin") < 0) ask = sd_bus_message_unref(ask);
  Send(bus, ask, &kwin);
  Await(bus, &list, &kwin, NowUsec() + kShellCallUsec + 100000);
  int has = 0;
  if (kwin.answer && !sd_bus_message_get_error(kwin.answer) && sd_bus_message_read(kwin.answer, "b", &has) <= 0) has = 0;
  sd_bus_message_unref(kwin.answer);
  sd_bus_slot_unref(kwin.slot);
  // A List that went unanswered in the wait still means a shell (the name has an owner: the bus would have said
  // otherwise at once), a silent one, which the GNOME backend says; one that could not be sent, none.
  bool sent = list.slot != nullptr;
  sd_bus_slot_unref(list.slot);
  const sd_bus_error* e = list.answer ? sd_bus_message_get_error(list.answer) : nullptr;
  bool shell = sent && !sd_bus_error_has_name(e, SD_BUS_ERROR_SERVICE_UNKNOWN) &&
               !sd_bus_error_has_name(e, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
  SessionDesktop desktop = has ? SessionDesktop::kKwin : shell ? SessionDesktop::kGnomeShell : SessionDesktop::kNone;
  if (desktop != SessionDesktop::kGnomeShell) list.answer = sd_bus_message_unref(list.answer);
  if (desktop == SessionDesktop::kNone) {
    linuxmenu::CloseSessionBus(reads);
    return desktop;
  }
  *session = {linuxmenu::ReleaseSessionBus(reads), list.answer};
  return desktop;
}

void DropSession(HandedSession* session) {
  sd_bus_message_unref(static_cast<sd_bus_message*>(session->firstAnswer));
  linuxmenu::MenuReads reads;
  if (session->bus) linuxmenu::AdoptSessionBus(reads, static_cast<sd_bus*>(session->bus));
  linuxmenu::CloseSessionBus(reads);
  *session = HandedSession{};
}

void DropHandedSession() {
  HandedSession left = TakeHandedSession();
  DropSession(&left);
}

#else

// Without sd-bus in the build no desktop is asked for, and no session is handed over.
SessionDesktop AskSessionDesktop(HandedSession* session) {
  *session = HandedSession{};
  return SessionDesktop::kNone;
}
void DropHandedSession() {}
void DropSession(HandedSession*) {}

#endif
