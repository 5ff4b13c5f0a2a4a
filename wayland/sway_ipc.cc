// sway's IPC framing over a non-blocking Unix socket, with poll() bounding
// every wait by one deadline per message.
#include "sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// An array of characters rather than a string literal, so that sizeof gives 6 without a NUL and
// the header comes to 6 + 4 + 4 = 14 bytes.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeader = sizeof kMagic + 8;

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, at least 0.
int Left(Clock::time_point deadline) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Never negative, since poll() takes a negative timeout as waiting forever; 0 still lets it
  // report a descriptor that is ready now.
  return ms > 0 ? (int)ms : 0;
}

// Waits until fd is ready for events or the deadline passes.
bool WaitFor(int fd, short events, Clock::time_point deadline, std::string* error) {
  for (;;) {
    pollfd p = {fd, events, 0};
    int r = poll(&p, 1, Left(deadline));
    // An error or hang-up on the socket also counts as ready; the caller's next send or recv then
    // reports it.
    if (r > 0) return true;
    if (r == 0) {
      *error = "sway did not answer in time";
      return false;
    }
    // After a signal the loop polls again with the time left worked out anew, so interruptions
    // don't lengthen the wait.
    if (errno != EINTR) {
      *error = std::string("poll: ") + std::strerror(errno);
      return false;
    }
  }
}

// Writes all of data before the deadline.
bool WriteAll(int fd, const char* data, std::size_t size, Clock::time_point deadline, std::string* error) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that would
    // end the program. The socket has to be non-blocking: a blocking send would wait here, where
    // the deadline isn't looked at.
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= (std::size_t)n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline, error)) return false;
    } else {
      *error = std::string("the connection broke: ") + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Reads exactly size bytes before the deadline.
bool ReadAll(int fd, char* data, std::size_t size, Clock::time_point deadline, std::string* error) {
  // A size of 0 returns true without calling recv, whose 0 would otherwise be taken for a closed
  // connection; an answer with an empty payload relies on this.
  while (size > 0) {
    ssize_t n = recv(fd, data, size, 0);
    if (n > 0) {
      data += n;
      size -= (std::size_t)n;
    } else if (n == 0) {
      *error = "sway closed the connection";
      return false;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitFor(fd, POLLIN, deadline, error)) return false;
    } else {
      *error = std::string("the connection broke: ") + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

int IpcConnect(const std::string& path, std::string* error) {
  sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused too, which leaves at least one zero byte from the memset
  // to end the name.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    *error = "the socket path is empty or too long";
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  if (connect(fd, (const sockaddr*)&address, sizeof address) == 0) return fd;
  // A listener with a full backlog makes a non-blocking connect wait: bounded too.
  if (errno == EAGAIN || errno == EINPROGRESS) {
    int fault = 0;
    socklen_t len = sizeof fault;
    if (WaitFor(fd, POLLOUT, Clock::now() + std::chrono::milliseconds(kIpcTimeoutMs), error) &&
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &fault, &len) == 0 && fault == 0)
      return fd;
    if (fault != 0) *error = std::strerror(fault);
  } else {
    *error = std::strerror(errno);
  }
  // The error text is already made from errno at this point, as close() may change it.
  close(fd);
  return -1;
}

namespace {

// Length and type go out in the host's byte order, and the length counts the payload alone: an
// empty payload sends just the 14-byte header. A failure may come after part of the message was
// written, and the stream is then no longer at a message boundary.
bool Send(int fd, std::uint32_t type, const std::string& payload, Clock::time_point deadline, std::string* error) {
  if (payload.size() > kIpcMaxPayload) {
    *error = "the message is too long";
    return false;
  }
  char header[kHeader];
  std::uint32_t length = (std::uint32_t)payload.size();
  std::memcpy(header, kMagic, sizeof kMagic);
  std::memcpy(header + sizeof kMagic, &length, 4);
  std::memcpy(header + sizeof kMagic + 4, &type, 4);
  return WriteAll(fd, header, sizeof header, deadline, error) && WriteAll(fd, payload.data(), payload.size(), deadline, error);
}

// Takes exactly one message and expects it to be the answer; nothing is skipped to find a matching
// one. After a false return the rest of a message may still be unread, so the connection can't be
// used for another exchange.
bool Receive(int fd, std::uint32_t type, std::string* answer, Clock::time_point deadline, std::string* error) {
  char header[kHeader];
  if (!ReadAll(fd, header, sizeof header, deadline, error)) return false;
  std::uint32_t length = 0, answerType = 0;
  std::memcpy(&length, header + sizeof kMagic, 4);
  std::memcpy(&answerType, header + sizeof kMagic + 4, 4);
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) {
    *error = "the answer is not framed as sway's IPC";
    return false;
  }
  if (answerType != type) {
    *error = "the answer is of another type than the message";
    return false;
  }
  // Checked before the resize, so that a length read from the socket can't ask for an unbounded
  // allocation.
  if (length > kIpcMaxPayload) {
    *error = "the answer is too long";
    return false;
  }
  answer->resize(length);
  return ReadAll(fd, answer->data(), length, deadline, error);
}

// A fixed point in time rather than a duration, so that the many waits of one message share a
// single limit instead of each starting afresh.
Clock::time_point Deadline(int timeoutMs) { return Clock::now() + std::chrono::milliseconds(timeoutMs); }

}  // namespace

bool IpcExchange(int fd, std::uint32_t type, const std::string& payload, std::string* answer, std::string* error,
                 int timeoutMs) {
  // One deadline for the message and its answer.
  Clock::time_point deadline = Deadline(timeoutMs);
  return Send(fd, type, payload, deadline, error) && Receive(fd, type, answer, deadline, error);
}

// Leaves the answer on the connection, to be fetched with IpcReceive and the same type before
// anything else is asked. Each half has its own timeout, and the time between the two counts
// against neither.
bool IpcSend(int fd, std::uint32_t type, const std::string& payload, std::string* error, int timeoutMs) {
  return Send(fd, type, payload, Deadline(timeoutMs), error);
}

bool IpcReceive(int fd, std::uint32_t type, std::string* answer, std::string* error, int timeoutMs) {
  return Receive(fd, type, answer, Deadline(timeoutMs), error);
}

std::uint32_t SocketPeerPid(int fd, std::uint32_t* uid) {
  ucred peer;
  socklen_t len = sizeof peer;
  // The kernel supplies these credentials, not the peer's messages. A pid of 0 is what it gives
  // for a process that our pid namespace can't see, so it is treated as unknown. On a 0 return
  // *uid is left as it was.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.pid <= 0) return 0;
  if (uid) *uid = peer.uid;
  return (std::uint32_t)peer.pid;
}
