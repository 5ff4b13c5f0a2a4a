// The calls to TEMBRIAL's extension in GNOME Shell over sd-bus.
#include "shell_link.h"

#include <time.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "common/utf8_cut.h"
#include "error_record.h"
#include "gnome_errors.h"
#include "session_handover.h"

namespace {

constexpr const char* kErrorPrefix = "org.tembrial.Windows.Error.";
// The most of an extension's reason that a message carries (the text is the shell's, not ours).
constexpr std::size_t kMaxReasonBytes = 300;

std::uint64_t NowUsec() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (std::uint64_t)ts.tv_sec * 1000000u + (std::uint64_t)ts.tv_nsec / 1000u;
}

// An error's text from a peer, cut and in one line.
std::string ReasonOf(const sd_bus_error* e, int r) {
  std::string text = e && e->message ? e->message : e && e->name ? e->name : std::strerror(r < 0 ? -r : r);
  text.resize(Utf8CutLength(text, kMaxReasonBytes));
  for (char& c : text)
    if ((unsigned char)c < 0x20) c = ' ';
  return text;
}

bool IsTimeout(const sd_bus_error* e, int r) {
  return r == -ETIMEDOUT || sd_bus_error_has_name(e, SD_BUS_ERROR_NO_REPLY);
}

// The object or its method is not there: no extension (or one without that method).
bool IsMissing(const sd_bus_error* e) {
  return sd_bus_error_has_name(e, SD_BUS_ERROR_UNKNOWN_METHOD) || sd_bus_error_has_name(e, SD_BUS_ERROR_UNKNOWN_OBJECT) ||
         sd_bus_error_has_name(e, SD_BUS_ERROR_UNKNOWN_INTERFACE);
}

// A new call of the interface, auto-start off (the shell is running or not there).
int NewCall(ShellLink* link, const char* member, const linuxmenu::Arguments& arguments, sd_bus_message** m) {
  int r = sd_bus_message_new_method_call(link->bus, m, link->shell.c_str(), kShellPath, kShellInterface, member);
  if (r >= 0) r = sd_bus_message_set_auto_start(*m, 0);
  if (r >= 0 && arguments) r = arguments(*m);
  if (r < 0) *m = sd_bus_message_unref(*m);
  return r;
}

// Records the PM error of a failed call of member.
void RecordFailure(ShellLink* link, const char* member, const sd_bus_error* e, int r) {
  if (IsTimeout(e, r)) {
    link->dead = true;
    RecordGnomeError(kErrGnomeNoAnswer, std::string(member) + " was not answered within its wait");
  } else if (sd_bus_error_has_name(e, "org.tembrial.Windows.Error.NoSuchWindow")) {
    RecordInvalidWindow();
  } else if (IsMissing(e)) {
    RecordGnomeError(kErrGnomeNoExtension);
  } else if (e && e->name && std::strncmp(e->name, kErrorPrefix, std::strlen(kErrorPrefix)) == 0) {
    RecordGnomeError(kErrGnomeRefused, ReasonOf(e, r));
  } else {
    RecordGnomeError(kErrGnomeNoAnswer, std::string(member) + ": " + ReasonOf(e, r));
  }
}

// Reads List's answer; false with the reason for one that is not of this version's form.
bool ReadList(sd_bus_message* m, ShellDesktop* desktop, std::uint32_t* version, std::string* why) {
  *version = 0;
  if (sd_bus_message_read_basic(m, 'u', version) <= 0) {
    *why = "its answer carries no version";
    return false;
  }
  if (*version != kShellInterfaceVersion) return false;
  std::int32_t width = 0, height = 0;
  if (sd_bus_message_read(m, "ii", &width, &height) <= 0 ||
      sd_bus_message_enter_container(m, 'a', "(tssuttiiiiu)") <= 0) {
    *why = "its window list has another form";
    return false;
  }
  desktop->width = width > 0 ? width : 0;
  desktop->height = height > 0 ? height : 0;
  desktop->windows.clear();
  std::set<std::uint64_t> seen;
  int r;
  for (;;) {
    ShellWindow w;
    const char *title = nullptr, *wmClass = nullptr;
    std::uint32_t pid = 0, state = 0;
    std::uint64_t xid = 0;
    std::int32_t x = 0, y = 0, cx = 0, cy = 0;
    r = sd_bus_message_read(m, "(tssuttiiiiu)", &w.id, &title, &wmClass, &pid, &w.owner, &xid, &x, &y, &cx, &cy, &state);
    if (r <= 0) break;
    // One list holds each window once; the rest of a huge list is left unread.
    if (desktop->windows.size() >= kMaxWindows) continue;
    if (w.id == 0 || !seen.insert(w.id).second) continue;
    w.title = title;
    w.title.resize(Utf8CutLength(w.title, kMaxTitleBytes));
    w.wmClass = wmClass;
    w.wmClass.resize(Utf8CutLength(w.wmClass, kMaxTitleBytes));
    w.pid = pid;
    // An X window id has 32 bits at most: anything else names no X window.
    w.xid = xid <= 0xFFFFFFFFu ? (std::uint32_t)xid : 0;
    w.frame = {x, y, cx > 0 ? cx : 0, cy > 0 ? cy : 0};
    w.state = state;
    desktop->windows.push_back(std::move(w));
  }
  if (r < 0) {
    *why = "its window list cannot be read";
    return false;
  }
  AssignShellHandles(&desktop->windows);
  return true;
}

}  // namespace

namespace {

// One call in flight, sent without waiting, and its answer (a reply or an error) once it came.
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

// Sends a call that nobody waits for yet; false when it cannot be sent (the pending stays not done).
bool SendPending(sd_bus* bus, sd_bus_message* m, Pending* p, std::uint64_t waitUsec) {
  return sd_bus_call_async(bus, &p->slot, m, OnAnswer, p, waitUsec) >= 0;
}

// Runs the bus until every pending is done or the deadline passes.
void AwaitPending(sd_bus* bus, const std::vector<Pending*>& pending, std::uint64_t deadline) {
  for (;;) {
    bool all = true;
    for (const Pending* p : pending) all = all && p->done;
    if (all) return;
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) return;
    if (r > 0) continue;
    std::uint64_t now = NowUsec();
    if (now >= deadline || sd_bus_wait(bus, deadline - now) < 0) return;
  }
}

std::string OtherVersion(std::uint32_t version) {
  return GnomeErrorMessage(kErrGnomeVersion, "it speaks version " + std::to_string(version) + ", this TEMBRIAL " +
                                                 std::to_string(kShellInterfaceVersion) +
                                                 " (install the extension that came with this TEMBRIAL)");
}

// Takes List's answer: the reply (answer) or its failure (e with r < 0).
bool TakeList(ShellLink* link, sd_bus_message* answer, const sd_bus_error* e, int r, ShellDesktop* desktop,
              bool* noExtension, ERRORID* id, std::string* message) {
  if (r < 0) {
    if (IsMissing(e)) {
      // An extension of another version may lack List: its Version says so.
      linuxmenu::Reply versionReply;
      sd_bus_message* v = nullptr;
      sd_bus_message* got = nullptr;
      sd_bus_error ve = SD_BUS_ERROR_NULL;
      std::uint32_t version = 0;
      int rv = NewCall(link, "Version", nullptr, &v);
      if (rv >= 0) rv = sd_bus_call(link->bus, v, kShellCallUsec, &ve, &got);
      sd_bus_message_unref(v);
      versionReply.reset(got);
      sd_bus_error_free(&ve);
      if (rv >= 0 && sd_bus_message_read_basic(got, 'u', &version) > 0) {
        *id = kErrGnomeVersion;
        *message = OtherVersion(version);
        return false;
      }
      *noExtension = true;
      *id = kErrGnomeNoExtension;
      *message = GnomeErrorMessage(kErrGnomeNoExtension);
      return false;
    }
    bool timeout = IsTimeout(e, r);
    if (timeout) link->dead = true;
    *id = kErrGnomeNoAnswer;
    *message = GnomeErrorMessage(kErrGnomeNoAnswer, timeout ? "List was not answered within 2 s" : "List: " + ReasonOf(e, r));
    return false;
  }
  std::uint32_t version = 0;
  std::string why;
  if (ReadList(answer, desktop, &version, &why)) return true;
  if (why.empty()) {
    *id = kErrGnomeVersion;
    *message = OtherVersion(version);
  } else {
    *id = kErrGnomeNoAnswer;
    *message = GnomeErrorMessage(kErrGnomeNoAnswer, "List: " + why);
  }
  return false;
}

}  // namespace

bool ShellFind(ShellLink* link, ERRORID* id, std::string* message) {
  Pending list;
  bool sent = false;
  HandedSession handed = TakeHandedSession();
  if (handed.bus && linuxmenu::AdoptSessionBus(link->reads, static_cast<sd_bus*>(handed.bus))) {
    // The bus that found the shell, and the answer (or none in its wait) to the List that it sent ahead.
    link->bus = static_cast<sd_bus*>(handed.bus);
    list.answer = static_cast<sd_bus_message*>(handed.firstAnswer);
    sent = true;
  } else {
    sd_bus_message_unref(static_cast<sd_bus_message*>(handed.firstAnswer));
    std::string why;
    link->bus = linuxmenu::SessionBus(link->reads, std::chrono::steady_clock::now() + std::chrono::seconds(1), &why);
    if (!link->bus) {
      *id = kErrGnomeNoBus;
      *message = GnomeErrorMessage(kErrGnomeNoBus, why);
      return false;
    }
    // List goes to the shell's well-known name at once. Its answer, or the bus's word that no one owns the name,
    // tells whether the shell is there; the run takes it.
    sd_bus_message* m = nullptr;
    int r = sd_bus_message_new_method_call(link->bus, &m, kShellName, kShellPath, kShellInterface, "List");
    if (r >= 0) r = sd_bus_message_set_auto_start(m, 0);
    sent = r >= 0 && SendPending(link->bus, m, &list, kShellCallUsec);
    sd_bus_message_unref(m);
    if (sent) AwaitPending(link->bus, {&list}, NowUsec() + kShellCallUsec + 100000);
    sd_bus_slot_unref(list.slot);
  }
  linuxmenu::Reply answer;
  answer.reset(list.answer);
  const sd_bus_error* e = answer.get() ? sd_bus_message_get_error(answer.get()) : nullptr;
  if (!sent || sd_bus_error_has_name(e, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
      sd_bus_error_has_name(e, SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
    *id = kErrGnomeNoShell;
    *message = GnomeErrorMessage(kErrGnomeNoShell);
    return false;
  }
  // The answer's sender is the shell's unique name, to which every later call goes. No answer in the wait (sd-bus's
  // own time-out answer comes from no one): the name has an owner, the bus would have said otherwise, that is silent.
  const char* sender = answer.get() ? sd_bus_message_get_sender(answer.get()) : nullptr;
  bool fromShell = sender && std::strcmp(sender, "org.freedesktop.DBus") != 0 && sender[0] == ':';
  link->shell = fromShell ? sender : kShellName;
  if (!answer.get() || IsTimeout(e, -EIO)) link->firstListLate = true;
  else link->firstList = sd_bus_message_ref(answer.get());
  return true;
}

bool ShellList(ShellLink* link, ShellDesktop* desktop, bool* noExtension, ERRORID* id, std::string* message) {
  *noExtension = false;
  if (link->firstListLate) {
    link->firstListLate = false;
    sd_bus_error none = SD_BUS_ERROR_NULL;
    return TakeList(link, nullptr, &none, -ETIMEDOUT, desktop, noExtension, id, message);
  }
  if (link->firstList) {
    // The answer that ShellFind took, once.
    linuxmenu::Reply first;
    first.reset(link->firstList);
    link->firstList = nullptr;
    const sd_bus_error* e = sd_bus_message_get_error(first.get());
    return TakeList(link, e ? nullptr : first.get(), e, e ? -EIO : 0, desktop, noExtension, id, message);
  }
  sd_bus_message* m = nullptr;
  int r = NewCall(link, "List", nullptr, &m);
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* answer = nullptr;
  if (r >= 0) r = sd_bus_call(link->bus, m, kShellCallUsec, &e, &answer);
  sd_bus_message_unref(m);
  linuxmenu::Reply reply;
  reply.reset(answer);
  bool ok = TakeList(link, answer, &e, r, desktop, noExtension, id, message);
  sd_bus_error_free(&e);
  return ok;
}

bool ShellCall(ShellLink* link, const char* member, const linuxmenu::Arguments& arguments, std::uint64_t waitUsec,
               linuxmenu::Reply* reply) {
  if (link->dead || !link->bus) {
    RecordGnomeError(kErrGnomeNoAnswer, "it stopped answering earlier in this run");
    return false;
  }
  sd_bus_message* m = nullptr;
  int r = NewCall(link, member, arguments, &m);
  if (r < 0) {
    RecordOutOfRange();
    return false;
  }
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* answer = nullptr;
  r = sd_bus_call(link->bus, m, waitUsec, &e, &answer);
  sd_bus_message_unref(m);
  if (r < 0) RecordFailure(link, member, &e, r);
  else reply->reset(answer);
  sd_bus_error_free(&e);
  return r >= 0;
}

void ShellCallEach(ShellLink* link, const char* member, const std::vector<linuxmenu::Arguments>& calls,
                   std::uint64_t waitUsec, std::vector<linuxmenu::Reply>* replies, std::vector<bool>* ok) {
  *replies = std::vector<linuxmenu::Reply>(calls.size());
  ok->assign(calls.size(), false);
  if (link->dead || !link->bus) {
    if (!calls.empty()) RecordGnomeError(kErrGnomeNoAnswer, "it stopped answering earlier in this run");
    return;
  }
  std::vector<Pending> pending(calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    sd_bus_message* m = nullptr;
    if (NewCall(link, member, calls[i], &m) < 0 || !SendPending(link->bus, m, &pending[i], waitUsec)) pending[i].done = true;
    sd_bus_message_unref(m);
  }
  // Every answer, or the wait's end: sd-bus ends each call at its own time-out with an error answer.
  std::vector<Pending*> waiting;
  waiting.reserve(pending.size());
  for (Pending& p : pending) waiting.push_back(&p);
  AwaitPending(link->bus, waiting, NowUsec() + waitUsec + 100000);
  bool recorded = false;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    Pending& p = pending[i];
    const sd_bus_error* e = p.answer ? sd_bus_message_get_error(p.answer) : nullptr;
    if (p.answer && !e) {
      (*ok)[i] = true;
      (*replies)[i].reset(p.answer);
    } else {
      if (!recorded) {
        sd_bus_error none = SD_BUS_ERROR_NULL;
        RecordFailure(link, member, e ? e : &none, e ? -EIO : -ETIMEDOUT);
        recorded = true;
      }
      sd_bus_message_unref(p.answer);
    }
    sd_bus_slot_unref(p.slot);
  }
}

std::uint32_t ShellProcess(ShellLink* link) {
  if (!link->pidAsked && link->bus) {
    link->pidAsked = true;
    linuxmenu::Reply reply;
    std::string why;
    std::uint32_t pid = 0;
    const std::string shell = link->shell;
    if (linuxmenu::CallMethod(link->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "GetConnectionUnixProcessID",
                              [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", shell.c_str()); },
                              std::chrono::steady_clock::now() + std::chrono::seconds(1), &reply, &why) &&
        sd_bus_message_read(reply.get(), "u", &pid) > 0)
      link->shellPid = pid;
  }
  return link->shellPid;
}

void ShellForget(ShellLink* link) {
  sd_bus_message_unref(link->firstList);
  *link = ShellLink{};
}
