// One run's connection to sway's IPC: the tree read at the start, and the
// commands that the run's changes queue, sent together in one RUN_COMMAND
// message when the run ends (sway takes many commands in one message).
#pragma once

#include <cstdint>
#include <string>

#include "pm/pm.h"
#include "sway_tree.h"

// Reads the tree over connection, the probe's to the socket (-1: connects to
// it first), where treeAsked only its answer, the probe having asked; false
// with the start error's id and message. The connection is the run's from
// then on, closed by CloseSway.
bool OpenSway(const std::string& socket, int connection, bool treeAsked, ERRORID* id, std::string* message);
// The tree read at the start.
const SwayTree& Tree();
// The window behind a PM handle; null, with the invalid-window error recorded, for none.
SwayWindow* WindowOfHandle(HWND hwnd);
// sway's process (the IPC socket's peer), 0 when unknown.
std::uint32_t SwayPid();
// The PM handle of sway's container id (kSwayHandleBase above it).
HWND HandleOfWindow(std::int64_t id);
// Queues a command for the one container.
void QueueCommand(std::int64_t id, const std::string& command);
// Sends the queued commands in one message and writes a journal note for
// each that sway refused; false, with the error recorded, when the IPC failed.
bool SendQueuedCommands();
// Closes the connection and forgets the run.
void CloseSway();
