// The benchmark's yardstick on sway: a minimal client of sway's IPC that
// makes the one request that a dump needs (GET_TREE) and prints the answer,
// with no more work than that, so the dump's time is measured against it.
//
//   sway_lister SOCKET
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr std::uint32_t kGetTree = 4;

// Reads exactly size bytes; false at the end of the stream or on an error.
bool ReadAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = read(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= (std::size_t)n;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sway_lister SOCKET\n");
    return 2;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(argv[1]) >= sizeof address.sun_path) return 1;
  std::strcpy(address.sun_path, argv[1]);
  if (fd < 0 || connect(fd, (sockaddr*)&address, sizeof address) != 0) {
    std::perror("sway_lister: connect");
    return 1;
  }
  char header[14] = {'i', '3', '-', 'i', 'p', 'c'};
  std::uint32_t length = 0, type = kGetTree;
  std::memcpy(header + 6, &length, 4);
  std::memcpy(header + 10, &type, 4);
  if (write(fd, header, sizeof header) != (ssize_t)sizeof header || !ReadAll(fd, header, sizeof header)) {
    std::fprintf(stderr, "sway_lister: no answer\n");
    return 1;
  }
  std::memcpy(&length, header + 6, 4);
  std::string answer(length, '\0');
  if (!ReadAll(fd, answer.data(), length)) {
    std::fprintf(stderr, "sway_lister: the answer broke off\n");
    return 1;
  }
  std::fwrite(answer.data(), 1, answer.size(), stdout);
  std::fputc('\n', stdout);
  close(fd);
  return 0;
}
