// The session bus's answer to which desktop serves the run (session_desktop.h).
#include "session_desktop.h"

#ifdef TEMBRIAL_WAYLAND_SESSION_BUS
#include <systemd/sd-bus.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "session_bus.h"
#include "session_handover.h"
#include "shell_interface.h"

namespace {

// The wait that KWin's backend gives one call to KWin.
constexpr std::uint64_t kKwinCallUsec = 1000000;

std::uint64_t NowUsec() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (std::uint64_t)ts.tv_sec * 1000000u + (std::uint64_t)ts.tv_nsec / 1000u;
}

// One question in flight, the end of its wait, and its answer (a reply or an error), once it came.
struct Pending {
  bool done = false;
  sd_bus_message* answer = nullptr;  // ref'd
  sd_bus_slot* slot = nullptr;
  std::uint64_t deadline = 0;
};

int OnAnswer(sd_bus_message* m, void* userdata, sd_bus_error*) {
  Pending* p = static_cast<Pending*>(userdata);
  p->done = true;
  p->answer = sd_bus_message_ref(m);
  return 0;
}

// Sends m without waiting, with sd-bus's own timeout, to be waited for
// until deadline; a question that cannot be sent is done, unanswered.
void Send(sd_bus* bus, sd_bus_message* m, Pending* p, std::uint64_t timeout, std::uint64_t deadline) {
  p->deadline = deadline;
  if (!m || sd_bus_call_async(bus, &p->slot, m, OnAnswer, p, timeout) < 0) p->done = true;
  sd_bus_message_unref(m);
}

// Runs the bus until each question is done or past the end of its wait.
void Await(sd_bus* bus, std::initializer_list<Pending*> questions) {
  for (;;) {
    std::uint64_t now = NowUsec(), until = 0;
    for (Pending* p : questions)
      if (!p->done && p->deadline > now && p->deadline > until) until = p->deadline;
    if (until == 0) return;
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) return;
    if (r > 0) continue;
    // The nearest end among those still waited for, so that each question's wait ends on time.
    std::uint64_t next = until;
    for (Pending* p : questions)
      if (!p->done && p->deadline > now && p->deadline < next) next = p->deadline;
    if (sd_bus_wait(bus, next - now) < 0) return;
  }
}

// The answer taken out of p, its slot let go (a late answer is dropped with it).
sd_bus_message* TakeAnswer(Pending* p) {
  sd_bus_slot_unref(p->slot);
  p->slot = nullptr;
  sd_bus_message* answer = p->answer;
  p->answer = nullptr;
  return answer;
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
  // KWin's backend's questions go with the first: who owns org.kde.KWin (the
  // bus answers it, no owner being an error) and whether KWin's /Scripting
  // has the scripting interface (asked of the name: the bus refuses at once
  // where no one owns it), the latter with the wait that backend gives one
  // call, ended here before sd-bus's own timeout (a silent KWin: no answer).
  std::uint64_t start = NowUsec();
  Pending list, kwin, scripting;
  Send(bus, NewCall(bus, kShellName, kShellPath, kShellInterface, "List"), &list, kShellCallUsec,
       start + kShellCallUsec + 100000);
  sd_bus_message* ask = NewCall(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "GetNameOwner");
  if (ask && sd_bus_message_append(ask, "s", "org.kde.KWin") < 0) ask = sd_bus_message_unref(ask);
  Send(bus, ask, &kwin, kShellCallUsec, start + kShellCallUsec + 100000);
  Send(bus, NewCall(bus, "org.kde.KWin", "/Scripting", "org.freedesktop.DBus.Introspectable", "Introspect"), &scripting,
       kKwinCallUsec + 500000, start + kKwinCallUsec);
  Await(bus, {&list, &kwin, &scripting});
  sd_bus_message* owner = TakeAnswer(&kwin);
  bool has = owner && !sd_bus_message_get_error(owner);
  // A List that went unanswered in the wait still means a shell (the name has an owner: the bus would have said
  // otherwise at once), a silent one, which the GNOME backend says; one that could not be sent, none.
  bool sent = list.slot != nullptr;
  sd_bus_message* listed = TakeAnswer(&list);
  const sd_bus_error* e = listed ? sd_bus_message_get_error(listed) : nullptr;
  bool shell = sent && !sd_bus_error_has_name(e, SD_BUS_ERROR_SERVICE_UNKNOWN) &&
               !sd_bus_error_has_name(e, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
  SessionDesktop desktop = has ? SessionDesktop::kKwin : shell ? SessionDesktop::kGnomeShell : SessionDesktop::kNone;
  HandedSession handed;
  if (desktop == SessionDesktop::kGnomeShell) handed.firstAnswer = listed;
  else sd_bus_message_unref(listed);
  sd_bus_message* scripted = TakeAnswer(&scripting);
  if (desktop == SessionDesktop::kKwin) {
    handed.kwinAsked = true;
    handed.kwinOwner = owner;
    handed.kwinScripting = scripted;
  } else {
    sd_bus_message_unref(owner);
    sd_bus_message_unref(scripted);
  }
  if (desktop == SessionDesktop::kNone) {
    linuxmenu::CloseSessionBus(reads);
    return desktop;
  }
  handed.bus = linuxmenu::ReleaseSessionBus(reads);
  *session = handed;
  return desktop;
}

void DropSession(HandedSession* session) {
  sd_bus_message_unref(static_cast<sd_bus_message*>(session->firstAnswer));
  sd_bus_message_unref(static_cast<sd_bus_message*>(session->kwinOwner));
  sd_bus_message_unref(static_cast<sd_bus_message*>(session->kwinScripting));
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
