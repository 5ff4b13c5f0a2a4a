// sway's IPC: one Unix-socket connection, messages framed as "i3-ipc", a
// 32-bit payload length and a 32-bit type (both in this machine's byte
// order), then the payload. Every wait for sway is bounded, and an answer is
// taken only when its frame is sound: the magic, the type asked for, a size
// within kIpcMaxPayload.
#pragma once

#include <cstdint>
#include <string>

// The message types that the backend sends.
constexpr std::uint32_t kIpcRunCommand = 0;
constexpr std::uint32_t kIpcGetTree = 4;
// The largest answer taken (a tree of thousands of windows is a few MiB).
constexpr std::uint32_t kIpcMaxPayload = 64u << 20;
// How long sway gets to accept a connection or to answer one message.
constexpr int kIpcTimeoutMs = 5000;

// Connects to the socket at path; the descriptor, or -1 with *error set.
int IpcConnect(const std::string& path, std::string* error);
// Sends one message and reads its answer's payload, each within
// timeoutMs; false with *error set (the descriptor is then of no more use).
bool IpcExchange(int fd, std::uint32_t type, const std::string& payload, std::string* answer, std::string* error,
                 int timeoutMs = kIpcTimeoutMs);
// IpcExchange in its two halves, so that a message can be sent ahead of the
// need for its answer: sends one message within timeoutMs; reads the answer
// to a message of that type within timeoutMs. False with *error set.
bool IpcSend(int fd, std::uint32_t type, const std::string& payload, std::string* error, int timeoutMs = kIpcTimeoutMs);
bool IpcReceive(int fd, std::uint32_t type, std::string* answer, std::string* error, int timeoutMs = kIpcTimeoutMs);
// The process at the other end of a Unix socket, or 0 when the system does
// not say; *uid, when given, gets that process's user.
std::uint32_t SocketPeerPid(int fd, std::uint32_t* uid = nullptr);
