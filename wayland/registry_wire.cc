// The registry read on the socket itself (registry_wire.h). Wayland's wire
// format: each message is the object's id, then the message's size in bytes
// (upper 16 bits) and its opcode (lower 16), then its arguments, all 32-bit
// words in the host's byte order; a string is its length with the NUL, then
// its bytes padded to a word.
#include "registry_wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr std::uint32_t kDisplay = 1, kRegistry = 2, kCallback = 3;
constexpr const char kForeignToplevel[] = "zwlr_foreign_toplevel_manager_v1";

std::uint32_t Word(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

void PutWord(std::uint8_t* p, std::uint32_t w) { std::memcpy(p, &w, sizeof w); }

// One message's arguments, read word by word, never past its end.
struct Args {
  const std::uint8_t* at;
  std::size_t left;
  bool Uint(std::uint32_t* w) {
    if (left < 4) return false;
    *w = Word(at);
    at += 4;
    left -= 4;
    return true;
  }
  // A string that is not null: its length counts the NUL that ends it, and nothing before that NUL may be one.
  bool Text(const char** text, std::size_t* length) {
    std::uint32_t n = 0;
    if (!Uint(&n) || n == 0) return false;
    std::size_t padded = ((std::size_t)n + 3) & ~(std::size_t)3;
    if (padded > left || at[n - 1] != 0 || std::memchr(at, 0, n - 1)) return false;
    *text = reinterpret_cast<const char*>(at);
    *length = n - 1;
    at += padded;
    left -= padded;
    return true;
  }
};

// The cause that libwayland gives a wl_display.error on the display itself, by its code.
int DisplayErrorCause(std::uint32_t code) {
  switch (code) {
    case 0:  // invalid_object
    case 1:  // invalid_method
      return EINVAL;
    case 2:  // no_memory
      return ENOMEM;
    case 3:  // implementation
      return EPROTO;
    default:
      return EFAULT;
  }
}

// One whole message's meaning for the scan; the errno-style fault or 0.
int Take(std::uint32_t object, std::uint32_t opcode, Args args, RegistryScan* scan) {
  std::uint32_t a = 0, b = 0;
  const char* text = nullptr;
  std::size_t length = 0;
  switch (object) {
    case kDisplay:
      if (opcode == 0) {  // error(object, code, message): the compositor ends the connection
        if (!args.Uint(&a) || !args.Uint(&b) || !args.Text(&text, &length)) return EINVAL;
        if (a == kDisplay) return DisplayErrorCause(b);
        return a == kRegistry || a == kCallback ? EPROTO : EINVAL;
      }
      if (opcode == 1) return args.Uint(&a) ? 0 : EINVAL;  // delete_id(id): nothing kept to free
      return EPROTO;
    case kRegistry:
      if (opcode == 0) {  // global(name, interface, version)
        if (!args.Uint(&a) || !args.Text(&text, &length) || !args.Uint(&b)) return EINVAL;
        if (length == sizeof kForeignToplevel - 1 && std::memcmp(text, kForeignToplevel, length) == 0)
          scan->foreignToplevel = true;
        return 0;
      }
      if (opcode == 1) return args.Uint(&a) ? 0 : EINVAL;  // global_remove(name)
      return EPROTO;
    case kCallback:
      if (opcode != 0) return EPROTO;
      if (!args.Uint(&a)) return EINVAL;  // done(serial)
      scan->done = true;
      return 0;
    default:
      // Events of objects that this client never made are passed over, as libwayland does.
      return 0;
  }
}

std::string Broke(int cause) { return std::string("the connection broke (") + std::strerror(cause) + ")"; }

}  // namespace

std::size_t RegistryRequests(std::uint8_t out[24]) {
  PutWord(out, kDisplay);
  PutWord(out + 4, (12u << 16) | 1u);  // get_registry(new_id registry)
  PutWord(out + 8, kRegistry);
  PutWord(out + 12, kDisplay);
  PutWord(out + 16, (12u << 16) | 0u);  // sync(new_id callback)
  PutWord(out + 20, kCallback);
  return 24;
}

std::size_t ScanRegistryEvents(const std::uint8_t* bytes, std::size_t size, RegistryScan* scan) {
  std::size_t used = 0;
  while (!scan->fault && size - used >= 8) {
    std::uint32_t object = Word(bytes + used);
    std::uint32_t word = Word(bytes + used + 4);
    std::size_t length = word >> 16;
    if (length < 8 || length % 4 != 0) {
      scan->fault = EINVAL;
      break;
    }
    if (length > kWireMessageMax) {
      scan->fault = EPROTO;
      break;
    }
    if (size - used < length) break;
    scan->fault = Take(object, word & 0xffffu, Args{bytes + used + 8, length - 8}, scan);
    used += length;
  }
  return used;
}

bool ReadRegistry(int fd, int timeoutMs, bool* foreignToplevel, std::string* reason) {
  *foreignToplevel = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto left = [&] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return ms > 0 ? (int)ms : 0;
  };
  auto fail = [&](const std::string& why) {
    *reason = why;
    close(fd);
    return false;
  };
  const std::string late = "the compositor did not answer in time";
  std::uint8_t request[24];
  std::size_t total = RegistryRequests(request), sent = 0;
  while (sent < total) {
    ssize_t n = send(fd, request + sent, total - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += (std::size_t)n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail(Broke(errno));
    pollfd p = {fd, POLLOUT, 0};
    int wait = left();
    int r = wait > 0 ? poll(&p, 1, wait) : 0;
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return fail(late);
  }
  // Twice the largest message: a whole one always fits behind a partial one moved to the front.
  std::uint8_t buffer[2 * kWireMessageMax];
  std::size_t have = 0;
  RegistryScan scan;
  while (!scan.done) {
    pollfd p = {fd, POLLIN, 0};
    int wait = left();
    int r = wait > 0 ? poll(&p, 1, wait) : 0;
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return fail(late);
    // Without a buffer for them, descriptors that the compositor sends along are discarded by the kernel.
    ssize_t n = recv(fd, buffer + have, sizeof buffer - have, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0) return fail(Broke(errno));
    if (n == 0) return fail(Broke(EPIPE));  // the compositor closed the connection
    have += (std::size_t)n;
    std::size_t used = ScanRegistryEvents(buffer, have, &scan);
    if (scan.fault) return fail(Broke(scan.fault));
    std::memmove(buffer, buffer + used, have - used);
    have -= used;
  }
  close(fd);
  *foreignToplevel = scan.foreignToplevel;
  return true;
}
