// The calls to TEMBRIAL's extension in GNOME Shell over sd-bus.
#include "shell_link.h"

#include <time.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "common/utf8_cut.h"
#include "error_record.h"
#include "gnome_errors.h"

namespace {

constexpr const char* kShellName = "org.gnome.Shell";
constexpr const char* kPath = "/org/tembrial/Windows";
constexpr const char* kInterface = "org.tembrial.Windows";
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
  int r = sd_bus_message_new_method_call(link->bus, m, link->shell.c_str(), kPath, kInterface, member);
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

bool ShellFind(ShellLink* link, ERRORID* id, std::string* message) {
  std::string why;
  link->bus = linuxmenu::SessionBus(std::chrono::steady_clock::now() + std::chrono::seconds(1), &why);
  if (!link->bus) {
    *id = kErrGnomeNoBus;
    *message = GnomeErrorMessage(kErrGnomeNoBus, why);
    return false;
  }
  linuxmenu::Reply reply;
  const char* owner = nullptr;
  if (!linuxmenu::CallMethod(link->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetNameOwner", [](sd_bus_message* m) { return sd_bus_message_append(m, "s", kShellName); },
                             std::chrono::steady_clock::now() + std::chrono::seconds(1), &reply, &why) ||
      sd_bus_message_read(reply.get(), "s", &owner) <= 0 || !owner || !*owner) {
    *id = kErrGnomeNoShell;
    *message = GnomeErrorMessage(kErrGnomeNoShell);
    return false;
  }
  link->shell = owner;
  return true;
}

bool ShellBusHasName(ShellLink* link, const char* name) {
  linuxmenu::Reply reply;
  std::string why;
  int has = 0;
  return linuxmenu::CallMethod(link->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", [name](sd_bus_message* m) { return sd_bus_message_append(m, "s", name); },
                               std::chrono::steady_clock::now() + std::chrono::seconds(1), &reply, &why) &&
         sd_bus_message_read(reply.get(), "b", &has) > 0 && has;
}

bool ShellList(ShellLink* link, ShellDesktop* desktop, bool* noExtension, ERRORID* id, std::string* message) {
  *noExtension = false;
  sd_bus_message* m = nullptr;
  int r = NewCall(link, "List", nullptr, &m);
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* answer = nullptr;
  if (r >= 0) r = sd_bus_call(link->bus, m, kShellCallUsec, &e, &answer);
  sd_bus_message_unref(m);
  linuxmenu::Reply reply;
  reply.reset(answer);
  if (r < 0) {
    bool missing = IsMissing(&e);
    std::string why = ReasonOf(&e, r);
    bool timeout = IsTimeout(&e, r);
    sd_bus_error_free(&e);
    if (missing) {
      // An extension of another version may lack List: its Version says so.
      linuxmenu::Reply versionReply;
      sd_bus_message* v = nullptr;
      sd_bus_message* got = nullptr;
      std::uint32_t version = 0;
      int rv = NewCall(link, "Version", nullptr, &v);
      if (rv >= 0) rv = sd_bus_call(link->bus, v, kShellCallUsec, &e, &got);
      sd_bus_message_unref(v);
      versionReply.reset(got);
      sd_bus_error_free(&e);
      if (rv >= 0 && sd_bus_message_read_basic(got, 'u', &version) > 0) {
        *id = kErrGnomeVersion;
        *message = GnomeErrorMessage(kErrGnomeVersion, "it speaks version " + std::to_string(version) + ", this TEMBRIAL " +
                                                           std::to_string(kShellInterfaceVersion) +
                                                           " (install the extension that came with this TEMBRIAL)");
        return false;
      }
      *noExtension = true;
      *id = kErrGnomeNoExtension;
      *message = GnomeErrorMessage(kErrGnomeNoExtension);
      return false;
    }
    if (timeout) link->dead = true;
    *id = kErrGnomeNoAnswer;
    *message = GnomeErrorMessage(kErrGnomeNoAnswer, timeout ? "List was not answered within 2 s" : "List: " + why);
    return false;
  }
  sd_bus_error_free(&e);
  std::uint32_t version = 0;
  std::string why;
  if (!ReadList(answer, desktop, &version, &why)) {
    if (why.empty()) {
      *id = kErrGnomeVersion;
      *message = GnomeErrorMessage(kErrGnomeVersion, "it speaks version " + std::to_string(version) + ", this TEMBRIAL " +
                                                         std::to_string(kShellInterfaceVersion) +
                                                         " (install the extension that came with this TEMBRIAL)");
    } else {
      *id = kErrGnomeNoAnswer;
      *message = GnomeErrorMessage(kErrGnomeNoAnswer, "List: " + why);
    }
    return false;
  }
  return true;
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

namespace {

// One call of ShellCallEach in flight.
struct Pending {
  bool done = false;
  sd_bus_message* answer = nullptr;  // ref'd: the reply or the error
  sd_bus_slot* slot = nullptr;
};

int OnAnswer(sd_bus_message* m, void* userdata, sd_bus_error*) {
  Pending* p = static_cast<Pending*>(userdata);
  p->done = true;
  p->answer = sd_bus_message_ref(m);
  return 0;
}

}  // namespace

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
    if (NewCall(link, member, calls[i], &m) < 0 ||
        sd_bus_call_async(link->bus, &pending[i].slot, m, OnAnswer, &pending[i], waitUsec) < 0)
      pending[i].done = true;
    sd_bus_message_unref(m);
  }
  // Every answer, or the wait's end: sd-bus ends each call at its own time-out with an error answer.
  std::uint64_t deadline = NowUsec() + waitUsec + 100000;
  for (;;) {
    bool all = true;
    for (const Pending& p : pending) all = all && p.done;
    if (all) break;
    int r = sd_bus_process(link->bus, nullptr);
    if (r < 0) break;
    if (r > 0) continue;
    std::uint64_t now = NowUsec();
    if (now >= deadline) break;
    if (sd_bus_wait(link->bus, deadline - now) < 0) break;
  }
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

void ShellForget(ShellLink* link) { *link = ShellLink{}; }
