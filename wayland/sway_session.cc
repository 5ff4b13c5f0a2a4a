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

namespace {

struct Session {
  int fd = -1;
  std::string socket;
  SwayTree tree;
  std::unordered_map<std::int64_t, std::size_t> byId;
  std::vector<std::string> commands;
};

Session g_session;

}  // namespace

bool OpenSway(const std::string& socket, int connection, bool treeAsked, ERRORID* id, std::string* message) {
  CloseSway();
  Session& s = g_session;
  s.socket = socket;
  std::string error, answer;
  *id = kErrWlIpcFailed;
  s.fd = connection >= 0 ? connection : IpcConnect(socket, &error);
  bool read = s.fd >= 0 && (connection >= 0 && treeAsked ? IpcReceive(s.fd, kIpcGetTree, &answer, &error)
                                                          : IpcExchange(s.fd, kIpcGetTree, "", &answer, &error));
  if (!read || !ParseSwayTree(answer, &s.tree, &error)) {
    *message = std::string(WaylandErrorMessage(kErrWlIpcFailed)) + " at \"" + socket + "\": " + error;
    CloseSway();
    return false;
  }
  for (std::size_t i = 0; i < s.tree.windows.size(); ++i) s.byId[s.tree.windows[i].id] = i;
  return true;
}

const SwayTree& Tree() { return g_session.tree; }

std::uint32_t SwayPid() {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (g_session.fd < 0 || getsockopt(g_session.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) return 0;
  return (std::uint32_t)peer.pid;
}

HWND HandleOfWindow(std::int64_t id) { return (HWND)(id + kSwayHandleBase); }

SwayWindow* WindowOfHandle(HWND hwnd) {
  auto it = g_session.byId.find((std::int64_t)hwnd - kSwayHandleBase);
  if (it == g_session.byId.end()) {
    RecordInvalidWindow();
    return nullptr;
  }
  return &g_session.tree.windows[it->second];
}

void QueueCommand(std::int64_t id, const std::string& command) {
  if (!command.empty()) g_session.commands.push_back(ForContainer(id, command));
}

bool SendQueuedCommands() {
  Session& s = g_session;
  if (s.commands.empty()) return true;
  std::string payload;
  for (const std::string& c : s.commands) payload += (payload.empty() ? "" : "; ") + c;
  std::size_t count = s.commands.size();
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
  if (!results.is_array()) {
    RecordWaylandError(kErrWlIpcFailed, "the answer to the commands is no JSON array");
    return false;
  }
  for (const nlohmann::json& r : results) {
    if (!r.is_object()) continue;
    auto success = r.find("success");
    if (success != r.end() && success->is_boolean() && success->get<bool>()) continue;
    auto text = r.find("error");
    std::string why = text != r.end() && text->is_string() ? text->get<std::string>() : "no reason given";
    Journal([&] { return "! wayland: sway refused a command: " + JQuote(why.c_str()); });
  }
  return true;
}

void CloseSway() {
  CloseXwaylandLink();
  if (g_session.fd >= 0) close(g_session.fd);
  g_session = Session();
}
