// The run's IPC connection, tree and queue of commands.
#include "sway_session.h"

#include <sys/socket.h>
#include <unistd.h>

#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "error_record.h"
#include "journal.h"
#include "sway_commands.h"
#include "sway_ipc.h"
#include "wayland_errors.h"
#include "wayland_text.h"
#include "xwayland_link.h"

// Carries a run over one descriptor: OpenSway fills the tree and its index, the operations look
// windows up with WindowOfHandle and add text with QueueCommand, and SendQueuedCommands sends it
// all in one exchange. The tree is not read again, so lookups show the state at the start even
// after changes are queued. Sending must come before CloseSway, since commands still queued after
// it can only fail.
SwayRun::~SwayRun() {
  if (fd >= 0) close(fd);
}

bool OpenSway(SwayRun& s, const std::string& socket, int connection, bool treeAsked, ERRORID* id,
              std::string* message) {
  s.socket = socket;
  std::string error, answer;
  *id = kErrWlIpcFailed;
  s.fd = connection >= 0 ? connection : IpcConnect(socket, &error);
  // A connection made here has asked nothing yet, so treeAsked counts only for one handed in;
  // otherwise the request goes out first.
  bool read = s.fd >= 0 && (connection >= 0 && treeAsked ? IpcReceive(s.fd, kIpcGetTree, &answer, &error)
                                                          : IpcExchange(s.fd, kIpcGetTree, "", &answer, &error));
  if (!read || !ParseSwayTree(answer, &s.tree, &error)) {
    *message = std::string(WaylandErrorMessage(kErrWlIpcFailed)) + " at \"" + socket + "\": " + error;
    CloseSway(s);
    return false;
  }
  // These are positions in tree.windows, so that vector must not be reordered while the run lasts.
  for (std::size_t i = 0; i < s.tree.windows.size(); ++i) s.byId[s.tree.windows[i].id] = i;
  return true;
}

std::uint32_t SwayPid(const SwayRun& run) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (run.fd < 0 || getsockopt(run.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) return 0;
  return (std::uint32_t)peer.pid;
}

HWND HandleOfWindow(std::int64_t id) { return (HWND)(id + kSwayHandleBase); }

SwayWindow* WindowOfHandle(SwayRun& run, HWND hwnd) {
  auto it = run.byId.find((std::int64_t)hwnd - kSwayHandleBase);
  if (it == run.byId.end()) {
    RecordInvalidWindow();
    return nullptr;
  }
  return &run.tree.windows[it->second];
}

void QueueCommand(SwayRun& run, std::int64_t id, const std::string& command) {
  // SwaySetWindowPos passes its place even when nothing moves; that empty text is dropped here.
  if (!command.empty()) run.commands.push_back(ForContainer(id, command));
}

bool SendQueuedCommands(SwayRun& s) {
  if (s.commands.empty()) return true;
  std::string payload;
  for (const std::string& c : s.commands) payload += (payload.empty() ? "" : "; ") + c;
  std::size_t count = s.commands.size();
  // Emptied before the exchange, so a failed message is not sent again by a later call.
  s.commands.clear();
  std::string answer, error;
  if (s.fd < 0 || !IpcExchange(s.fd, kIpcRunCommand, payload, &answer, &error)) {
    RecordWaylandError(kErrWlIpcFailed, error);
    return false;
  }
  Journal([&] { return Format("! wayland: %zu command%s in one message", count, count == 1 ? "" : "s"); });
  // One result per command; a refusal is told in the journal, as the call
  // that queued the command has returned.
  nlohmann::json results = nlohmann::json::parse(RepairUtf8(answer), nullptr, false);
  // The parse does not throw: malformed text gives a discarded value, which is no array either.
  if (!results.is_array()) {
    RecordWaylandError(kErrWlIpcFailed, "the answer to the commands is no JSON array");
    return false;
  }
  for (const nlohmann::json& r : results) {
    if (!r.is_object()) continue;
    auto success = r.find("success");
    // A missing or non-boolean "success" counts as a refusal too.
    if (success != r.end() && success->is_boolean() && success->get<bool>()) continue;
    auto text = r.find("error");
    std::string why = text != r.end() && text->is_string() ? text->get<std::string>() : "no reason given";
    Journal([&] { return "! wayland: sway refused a command: " + JQuote(why.c_str()); });
  }
  return true;
}

void CloseSway(SwayRun& run) {
  CloseXwaylandLink(run.link);
  if (run.fd >= 0) close(run.fd);
  // Keeps the destructor from closing the same number again, when it may belong to another
  // descriptor.
  run.fd = -1;
}
