// One run's connection to sway's IPC: the tree read at the start, and the
// commands that the run's changes queue, sent together in one RUN_COMMAND
// message when the run ends (sway takes many commands in one message).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pm/pm.h"
#include "sway_tree.h"
#include "wayland_run.h"
#include "xwayland_link.h"

// One run through sway's IPC: its connection, the tree and the queue of
// commands, the windows it asked to close and its link to sway's Xwayland.
struct SwayRun : WaylandRun {
  SwayRun() = default;
  SwayRun(const SwayRun&) = delete;
  SwayRun& operator=(const SwayRun&) = delete;
  // Closes what is still open (a run that never ended), with nothing sent.
  ~SwayRun() override;

  int fd = -1;
  std::string socket;
  SwayTree tree;
  std::unordered_map<std::int64_t, std::size_t> byId;
  std::vector<std::string> commands;
  // The windows that this run asked to close: one close request per window and run.
  std::unordered_set<std::int64_t> closing;
  XwaylandLink link;
};

// Reads the tree over connection, the probe's to the socket (-1: connects to
// it first), where treeAsked only its answer, the probe having asked; false
// with the start error's id and message. The connection is the run's from
// then on, closed by CloseSway (or with the run's state).
bool OpenSway(SwayRun& run, const std::string& socket, int connection, bool treeAsked, ERRORID* id,
              std::string* message);
// The window behind a PM handle; null, with the invalid-window error recorded, for none.
SwayWindow* WindowOfHandle(SwayRun& run, HWND hwnd);
// sway's process (the IPC socket's peer), 0 when unknown.
std::uint32_t SwayPid(const SwayRun& run);
// The PM handle of sway's container id (kSwayHandleBase above it).
HWND HandleOfWindow(std::int64_t id);
// Queues a command for the one container.
void QueueCommand(SwayRun& run, std::int64_t id, const std::string& command);
// Sends the queued commands in one message and writes a journal note for
// each that sway refused; false, with the error recorded, when the IPC failed.
bool SendQueuedCommands(SwayRun& run);
// Closes the link to Xwayland (with its end of an X11 run) and the connection.
void CloseSway(SwayRun& run);
