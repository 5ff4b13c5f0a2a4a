// The session bus, KWin and the run's script.
#include "kwin_link.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "error_record.h"
#include "kde_errors.h"
#include "kwin_script.h"
#include "sd_bus_library.h"
#include "session_handover.h"

namespace {

// Every wait of the link is bounded: the bus's greeting, each call to KWin,
// the script's first answer (KWin reads and compiles it) and each later one.
constexpr std::uint64_t kGreetingUsec = 1000000;
constexpr std::uint64_t kCallUsec = 1000000;
constexpr std::uint64_t kFirstAnswerUsec = 3000000;
constexpr std::uint64_t kAnswerUsec = 2000000;


std::uint64_t Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (std::uint64_t)ts.tv_sec * 1000000u + (std::uint64_t)ts.tv_nsec / 1000u;
}

// Runs the bus until done() holds or the deadline passes; false at the deadline or when the connection broke.
template <typename Done>
bool Pump(KwinLink& link, std::uint64_t deadline, Done done) {
  for (;;) {
    if (done()) return true;
    int r = sd_bus_process(link.bus, nullptr);
    if (r < 0) return false;
    if (r > 0) continue;
    std::uint64_t now = Now();
    if (now >= deadline) return done();
    r = sd_bus_wait(link.bus, deadline - now);
    if (r < 0 && r != -EINTR) return false;
  }
}

// The reason an sd-bus call failed, for a message.
std::string Why(const sd_bus_error* error, int r) {
  if (error && sd_bus_error_is_set(error) && error->message) return error->message;
  return std::strerror(r < 0 ? -r : r);
}

// Parses a step number: decimal digits only, no sign, no overflow.
bool StepOf(const char* text, std::uint64_t* step) {
  if (!*text || std::strlen(text) > 18) return false;
  std::uint64_t n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + (std::uint64_t)(*p - '0');
  }
  *step = n;
  return true;
}

// The script's Work call: its answer to the last request, and its wait for the next.
int OnRunCall(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  KwinLink& link = *static_cast<KwinLink*>(userdata);
  if (!sd_bus_message_is_method_call(m, kRunInterface, "Work")) return 0;
  const char* sender = sd_bus_message_get_sender(m);
  // Only KWin may call: any other program on the bus is told no.
  if (!sender || link.kwin != sender) return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "not KWin");
  const char *token = nullptr, *stepText = nullptr, *answer = nullptr;
  if (sd_bus_message_read(m, "sss", &token, &stepText, &answer) < 0)
    return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "Work takes three texts");
  std::uint64_t step = 0;
  if (std::to_string(link.token) != token || !StepOf(stepText, &step))
    return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "not this run's script");
  // A late answer to a request given up on is never taken for the next one's.
  if (step != link.expectedStep || link.answered || link.dead) return sd_bus_reply_method_return(m, "s", "end");
  link.answer = answer;
  link.answered = true;
  link.pending = sd_bus_message_ref(m);
  return 1;
}

// Calls a method with a bounded wait; the reply in *reply (unref'd by the caller).
int CallBus(KwinLink& link, const char* destination, const char* path, const char* interface, const char* member,
            sd_bus_message** reply, sd_bus_error* error, const char* types, ...) {
  sd_bus_message* m = nullptr;
  int r = sd_bus_message_new_method_call(link.bus, &m, destination, path, interface, member);
  if (r >= 0 && types) {
    va_list ap;
    va_start(ap, types);
    r = sd_bus_message_appendv(m, types, ap);
    va_end(ap);
  }
  if (r >= 0) r = sd_bus_call(link.bus, m, kCallUsec, error, reply);
  sd_bus_message_unref(m);
  return r;
}

// An answer that was asked ahead, as CallBus gives its reply: taken into
// *reply when it is one, an error one's name and text into *error, none in
// its wait a timeout.
int AnsweredAhead(void* answer, sd_bus_message** reply, sd_bus_error* error) {
  sd_bus_message* m = static_cast<sd_bus_message*>(answer);
  // The words sd_bus_call gives a call that timed out.
  if (!m) {
    sd_bus_error_set(error, SD_BUS_ERROR_TIMEOUT, std::strerror(ETIMEDOUT));
    return -ETIMEDOUT;
  }
  if (const sd_bus_error* e = sd_bus_message_get_error(m)) {
    int r = sd_bus_error_set(error, e->name, e->message);
    sd_bus_message_unref(m);
    return r < 0 ? r : -EIO;
  }
  *reply = m;
  return 0;
}

// The bus's own methods.
constexpr const char* kDbus = "org.freedesktop.DBus";
constexpr const char* kDbusPath = "/org/freedesktop/DBus";

// Takes the session bus that the Wayland backend's start handed over (it
// found KWin there), else opens it: DBUS_SESSION_BUS_ADDRESS, else the
// user's bus in XDG_RUNTIME_DIR, with sd-bus loaded for the run first.
// The answers that the start asked ahead (HandedSession's kwin ones) are
// left in *handed.
int OpenBus(KwinLink& link, HandedSession* handed, std::string* why) {
  *handed = TakeHandedSession();
  if (!linuxmenu::LoadSdBus(why)) return -ENOSYS;
  sd_bus_message_unref(static_cast<sd_bus_message*>(handed->firstAnswer));
  handed->firstAnswer = nullptr;
  if (handed->bus) {
    link.bus = static_cast<sd_bus*>(handed->bus);
    return 0;
  }
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string where = address && *address ? address
                      : runtime && *runtime ? std::string("unix:path=") + runtime + "/bus"
                                            : std::string();
  if (where.empty()) {
    *why = "DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR are not set";
    return -ENOENT;
  }
  int r = sd_bus_new(&link.bus);
  if (r >= 0) r = sd_bus_set_address(link.bus, where.c_str());
  if (r >= 0) r = sd_bus_set_bus_client(link.bus, 1);
  if (r >= 0) r = sd_bus_set_method_call_timeout(link.bus, kCallUsec);
  if (r >= 0) r = sd_bus_start(link.bus);
  if (r < 0) *why = std::strerror(-r);
  return r;
}

// Removes the script's file and folder.
void RemoveFiles(KwinLink& link) {
  if (!link.file.empty()) unlink(link.file.c_str());
  if (!link.folder.empty()) rmdir(link.folder.c_str());
  link.file.clear();
  link.folder.clear();
}

// Writes the script into a new folder that only this user can enter, with a name no one can take first.
bool WriteScript(KwinLink& link, const std::string& source, std::string* why) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string base = runtime && runtime[0] == '/' ? runtime : "/tmp";
  std::string pattern = base + "/tembrial-kwin-XXXXXX";
  // mkdtemp makes the folder with mode 0700 under a name that did not exist.
  if (!mkdtemp(pattern.data())) {
    *why = "cannot make a private folder in " + base + ": " + std::strerror(errno);
    return false;
  }
  link.folder = pattern;
  link.file = link.folder + "/run.js";
  int fd = open(link.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  std::size_t done = 0;
  while (ok && done < source.size()) {
    ssize_t n = write(fd, source.data() + done, source.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += (std::size_t)n;
  }
  if (fd >= 0 && close(fd) != 0) ok = false;
  if (!ok) {
    *why = "cannot write the script in " + link.folder + ": " + std::strerror(errno);
    RemoveFiles(link);
  }
  return ok;
}

// Ends the script in KWin: a live link waits for the answer (bounded), a
// dead one only sends the request, which KWin handles when it comes back.
void Unload(KwinLink& link) {
  if (!link.loadAsked || !link.bus) return;
  link.loadAsked = false;
  sd_bus_message* m = nullptr;
  if (sd_bus_message_new_method_call(link.bus, &m, link.kwin.c_str(), "/Scripting", "org.kde.kwin.Scripting",
                                     "unloadScript") < 0 ||
      sd_bus_message_append(m, "s", link.plugin.c_str()) < 0) {
    sd_bus_message_unref(m);
    return;
  }
  if (link.dead) {
    sd_bus_send(link.bus, m, nullptr);
    sd_bus_flush(link.bus);
  } else {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    sd_bus_call(link.bus, m, kCallUsec, &error, &reply);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
  }
  sd_bus_message_unref(m);
}

}  // namespace

bool KwinConnect(KwinLink& link, bool askScripting, ERRORID* id, std::string* message) {
  if (link.bus) return true;
  link = KwinLink{};
  std::string why;
  HandedSession handed;
  int r = OpenBus(link, &handed, &why);
  // What was asked ahead is this run's unless the bus is not.
  auto dropAhead = [&] {
    sd_bus_message_unref(static_cast<sd_bus_message*>(handed.kwinOwner));
    sd_bus_message_unref(static_cast<sd_bus_message*>(handed.kwinScripting));
    handed.kwinOwner = handed.kwinScripting = nullptr;
  };
  if (r < 0) {
    dropAhead();
    *id = kErrKdeNoBus;
    *message = std::string(KdeErrorMessage(kErrKdeNoBus)) + " (" + why + ")";
    KwinDisconnect(link);
    return false;
  }
  // The greeting, bounded: sd-bus's own calls would wait for it without end.
  if (!Pump(link, Now() + kGreetingUsec, [&] { return sd_bus_is_ready(link.bus) > 0; })) {
    dropAhead();
    *id = kErrKdeNoBus;
    *message = std::string(KdeErrorMessage(kErrKdeNoBus)) + " (it did not greet within 1 s)";
    KwinDisconnect(link);
    return false;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const char* owner = nullptr;
  // The start that handed the bus over asked both questions ahead.
  bool ahead = handed.kwinAsked;
  if (ahead) r = AnsweredAhead(handed.kwinOwner, &reply, &error);
  else r = CallBus(link, kDbus, kDbusPath, kDbus, "GetNameOwner", &reply, &error, "s", "org.kde.KWin");
  handed.kwinOwner = nullptr;
  if (r >= 0) r = sd_bus_message_read(reply, "s", &owner);
  if (r >= 0 && owner) link.kwin = owner;
  sd_bus_message_unref(reply);
  reply = nullptr;
  if (r < 0 || link.kwin.empty()) {
    dropAhead();
    *id = kErrKdeNoKWin;
    *message = std::string(KdeErrorMessage(kErrKdeNoKWin)) + " (no org.kde.KWin: " + Why(&error, r) + ")";
    sd_bus_error_free(&error);
    KwinDisconnect(link);
    return false;
  }
  sd_bus_error_free(&error);
  // A run that was asked for KWin finds out from loadScript itself.
  if (!askScripting) {
    dropAhead();
    return true;
  }
  // Scripting is there when KWin's /Scripting object says it has the interface.
  const char* xml = nullptr;
  if (ahead) r = AnsweredAhead(handed.kwinScripting, &reply, &error);
  else r = CallBus(link, link.kwin.c_str(), "/Scripting", "org.freedesktop.DBus.Introspectable", "Introspect", &reply, &error, nullptr);
  handed.kwinScripting = nullptr;
  if (r >= 0) r = sd_bus_message_read(reply, "s", &xml);
  bool offers = r >= 0 && xml && std::strstr(xml, "\"org.kde.kwin.Scripting\"");
  sd_bus_message_unref(reply);
  if (!offers) {
    *id = kErrKdeNoKWin;
    *message = std::string(KdeErrorMessage(kErrKdeNoKWin)) +
               (r < 0 ? " (KWin did not answer: " + Why(&error, r) + ")" : std::string(" (no /Scripting)"));
    sd_bus_error_free(&error);
    KwinDisconnect(link);
    return false;
  }
  sd_bus_error_free(&error);
  return true;
}

bool KwinStartScript(KwinLink& link, std::string* report, ERRORID* id, std::string* message) {
  auto fail = [&](ERRORID which, const std::string& why) {
    *id = which;
    *message = std::string(KdeErrorMessage(which)) + " (" + why + ")";
    link.dead = true;
    Unload(link);
    RemoveFiles(link);
    return false;
  };
  if (getrandom(&link.token, sizeof link.token, 0) != (ssize_t)sizeof link.token) return fail(kErrKdeScriptFailed, "no random token");
  const char* me = nullptr;
  if (sd_bus_get_unique_name(link.bus, &me) < 0 || !me) return fail(kErrKdeNoBus, "the bus gave no name");
  std::string source = KwinScriptSource(me, link.token);
  if (source.empty()) return fail(kErrKdeNoBus, "the bus gave an unusable name");
  if (sd_bus_add_object(link.bus, &link.object, kRunObjectPath, OnRunCall, &link) < 0)
    return fail(kErrKdeScriptFailed, "cannot serve the script's calls");
  std::string why;
  if (!WriteScript(link, source, &why)) return fail(kErrKdeScriptFailed, why);
  // A name of the run's own: KWin refuses a name that is loaded, and a run must never end another's script.
  char plugin[64];
  std::snprintf(plugin, sizeof plugin, "tembrial-%ld-%016llx", (long)getpid(), (unsigned long long)link.token);
  link.plugin = plugin;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  std::int32_t scriptId = -1;
  link.loadAsked = true;
  int r = CallBus(link, link.kwin.c_str(), "/Scripting", "org.kde.kwin.Scripting", "loadScript", &reply, &error, "ss", link.file.c_str(),
                   link.plugin.c_str());
  if (r >= 0) r = sd_bus_message_read(reply, "i", &scriptId);
  sd_bus_message_unref(reply);
  reply = nullptr;
  if (r < 0) {
    why = "loadScript: " + Why(&error, r);
    sd_bus_error_free(&error);
    return fail(kErrKdeScriptFailed, why);
  }
  if (scriptId < 0) return fail(kErrKdeScriptFailed, "KWin refused to load it");
  // KWin 5.27 serves the script at /<id>, KWin 6 at /Scripting/Script<id>.
  std::string paths[] = {"/" + std::to_string(scriptId), "/Scripting/Script" + std::to_string(scriptId)};
  r = -1;
  for (const std::string& path : paths) {
    sd_bus_error_free(&error);
    r = CallBus(link, link.kwin.c_str(), path.c_str(), "org.kde.kwin.Script", "run", &reply, &error, nullptr);
    sd_bus_message_unref(reply);
    reply = nullptr;
    if (r >= 0) break;
    // Only a missing object is worth the second path; a timeout is not.
    if (!sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_OBJECT) &&
        !sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_METHOD))
      break;
  }
  if (r < 0) {
    why = "run: " + Why(&error, r);
    sd_bus_error_free(&error);
    return fail(kErrKdeScriptFailed, why);
  }
  sd_bus_error_free(&error);
  link.expectedStep = 0;
  link.answered = false;
  bool got = Pump(link, Now() + kFirstAnswerUsec, [&] { return link.answered; });
  // KWin has read the file once the script runs; it is not needed after the first answer.
  RemoveFiles(link);
  if (!got) return fail(kErrKdeScriptFailed, "no answer within 3 s");
  *report = std::move(link.answer);
  return true;
}

bool KwinRequest(KwinLink& link, const std::string& request, std::string* answer) {
  if (link.dead || !link.pending) {
    RecordKdeError(kErrKdeNoAnswer);
    return false;
  }
  sd_bus_message* pending = link.pending;
  link.pending = nullptr;
  link.answered = false;
  ++link.expectedStep;
  int r = sd_bus_reply_method_return(pending, "s", request.c_str());
  sd_bus_message_unref(pending);
  if (r < 0 || !Pump(link, Now() + kAnswerUsec, [&] { return link.answered; })) {
    link.dead = true;
    RecordKdeError(kErrKdeNoAnswer, "waited 2 s");
    return false;
  }
  *answer = std::move(link.answer);
  return true;
}

namespace {

// Reads the two states from getWindowInfo's a{sv}: a boolean or (KWin 5.27)
// the mode's bit as a number, nonzero when set; any other key or type is
// passed over. A dump reads one reply per window, so the other keys are
// skipped unread and the reading ends once both states are in hand (the
// reply is a map: a key comes once).
void ReadMaximized(sd_bus_message* reply, bool* horizontal, bool* vertical) {
  *horizontal = *vertical = false;
  if (sd_bus_message_enter_container(reply, 'a', "{sv}") <= 0) return;
  bool seenH = false, seenV = false;
  while (!(seenH && seenV) && sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
    const char* key = nullptr;
    bool* state = nullptr;
    bool* seen = nullptr;
    if (sd_bus_message_read_basic(reply, 's', &key) > 0 && key) {
      if (std::strcmp(key, "maximizeHorizontal") == 0) state = horizontal, seen = &seenH;
      else if (std::strcmp(key, "maximizeVertical") == 0) state = vertical, seen = &seenV;
    }
    const char* contents = nullptr;
    char type = 0;
    bool known = false, set = false;
    if (state != nullptr && sd_bus_message_peek_type(reply, &type, &contents) > 0 && contents && std::strlen(contents) == 1) {
      int b = 0;
      std::int32_t i = 0;
      std::uint32_t u = 0;
      switch (contents[0]) {
        case 'b': known = sd_bus_message_read(reply, "v", "b", &b) >= 0, set = b != 0; break;
        case 'i': known = sd_bus_message_read(reply, "v", "i", &i) >= 0, set = i != 0; break;
        case 'u': known = sd_bus_message_read(reply, "v", "u", &u) >= 0, set = u != 0; break;
        default: break;
      }
    }
    if (!known) {
      sd_bus_message_skip(reply, "v");
    } else {
      *state = set;
      *seen = true;
    }
    sd_bus_message_exit_container(reply);
  }
  sd_bus_message_exit_container(reply);
}

// The answer to a getWindowInfo asked ahead.
int OnMaximized(sd_bus_message* m, void* userdata, sd_bus_error*) {
  KwinMaxState* state = static_cast<KwinMaxState*>(userdata);
  state->done = true;
  if (const sd_bus_error* e = sd_bus_message_get_error(m)) {
    state->failed = true;
    state->why = e->message ? e->message : "an error";
  } else {
    ReadMaximized(m, &state->horizontal, &state->vertical);
  }
  return 0;
}

}  // namespace

void KwinAskMaximized(KwinLink& link, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    KwinMaxState& state = link.ahead[id];
    if (state.slot) continue;
    // All asked at once and answered in one pass, not one round trip each.
    sd_bus_message* m = nullptr;
    if (sd_bus_message_new_method_call(link.bus, &m, link.kwin.c_str(), "/KWin", "org.kde.KWin", "getWindowInfo") >= 0 &&
        sd_bus_message_append(m, "s", id.c_str()) >= 0)
      sd_bus_call_async(link.bus, &state.slot, m, OnMaximized, &state, kCallUsec);
    sd_bus_message_unref(m);
  }
}

bool KwinMaximized(KwinLink& link, const std::string& id, bool* horizontal, bool* vertical) {
  *horizontal = *vertical = false;
  auto ahead = link.ahead.find(id);
  if (ahead != link.ahead.end() && ahead->second.slot) {
    KwinMaxState& state = ahead->second;
    bool answered = Pump(link, Now() + kCallUsec, [&] { return state.done; });
    std::string why = answered ? state.why : "no answer within 1 s";
    bool ok = answered && !state.failed;
    *horizontal = state.horizontal;
    *vertical = state.vertical;
    sd_bus_slot_unref(state.slot);
    link.ahead.erase(ahead);
    if (!ok) RecordKdeError(kErrKdeNoAnswer, "getWindowInfo: " + why);
    return ok;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = CallBus(link, link.kwin.c_str(), "/KWin", "org.kde.KWin", "getWindowInfo", &reply, &error, "s", id.c_str());
  if (r < 0) {
    RecordKdeError(kErrKdeNoAnswer, "getWindowInfo: " + Why(&error, r));
    sd_bus_error_free(&error);
    return false;
  }
  sd_bus_error_free(&error);
  ReadMaximized(reply, horizontal, vertical);
  sd_bus_message_unref(reply);
  return true;
}

std::uint32_t KwinProcess(KwinLink& link) {
  if (!link.pidAsked && link.bus) {
    link.pidAsked = true;
    sd_bus_message* reply = nullptr;
    std::uint32_t pid = 0;
    if (CallBus(link, kDbus, kDbusPath, kDbus, "GetConnectionUnixProcessID", &reply, nullptr, "s", link.kwin.c_str()) >= 0 &&
        sd_bus_message_read(reply, "u", &pid) >= 0)
      link.kwinPid = pid;
    sd_bus_message_unref(reply);
  }
  return link.kwinPid;
}

void KwinDisconnect(KwinLink& link) {
  if (link.pending && !link.dead) sd_bus_reply_method_return(link.pending, "s", "end");
  sd_bus_message_unref(link.pending);
  link.pending = nullptr;
  Unload(link);
  RemoveFiles(link);
  for (auto& entry : link.ahead) sd_bus_slot_unref(entry.second.slot);
  link.ahead.clear();
  sd_bus_slot_unref(link.object);
  link.object = nullptr;
  // sd-bus's flush waits for a greeting without end: a bus that never greeted is only closed.
  if (link.bus && sd_bus_is_ready(link.bus) > 0) sd_bus_flush(link.bus);
  if (link.bus) sd_bus_close_unref(link.bus);
  link = KwinLink{};
}
