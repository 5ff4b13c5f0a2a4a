// sway's IPC framing against a fake sway at the other end of a socket pair:
// a sound answer is taken, every faulty frame and a silent sway give a reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "sway_ipc.h"

namespace {

// A frame as sway would send it.
std::string Frame(const char* magic, std::uint32_t length, std::uint32_t type, const std::string& payload) {
  std::string f(magic, 6);
  f.append((const char*)&length, 4);
  f.append((const char*)&type, 4);
  return f + payload;
}

// Our end (non-blocking, as IpcConnect makes it) and sway's end of a connection.
struct Pair {
  int ours = -1, sway = -1;
  Pair() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ours = fds[0];
    sway = fds[1];
    fcntl(ours, F_SETFL, fcntl(ours, F_GETFL) | O_NONBLOCK);
  }
  ~Pair() {
    close(ours);
    if (sway >= 0) close(sway);
  }
};

TEST(SwayIpc, SendsTheFrameAndTakesASoundAnswer) {
  Pair p;
  // The answer is written ahead: the socket's buffer holds it until read.
  std::string answer = Frame("i3-ipc", 2, kIpcGetTree, "{}");
  ASSERT_EQ(write(p.sway, answer.data(), answer.size()), (ssize_t)answer.size());
  std::string got, error;
  ASSERT_TRUE(IpcExchange(p.ours, kIpcGetTree, "abc", &got, &error, 1000)) << error;
  EXPECT_EQ(got, "{}");
  char sent[32];
  ASSERT_EQ(read(p.sway, sent, sizeof sent), 17);
  EXPECT_EQ(std::string(sent, 17), Frame("i3-ipc", 3, kIpcGetTree, "abc"));
}

TEST(SwayIpc, FaultyOrMissingAnswersGiveAReason) {
  struct Case {
    const char* what;
    std::string written;
    bool closeAfter;
    const char* reason;
  };
  const Case cases[] = {
      {"another magic", Frame("i3-ipx", 0, kIpcGetTree, ""), false, "not framed"},
      {"another type", Frame("i3-ipc", 0, kIpcRunCommand, ""), false, "another type"},
      {"a size beyond the limit", Frame("i3-ipc", 0xFFFFFFF0u, kIpcGetTree, ""), false, "too long"},
      {"a payload cut short", Frame("i3-ipc", 10, kIpcGetTree, "abc"), true, "closed the connection"},
      {"half a header", std::string("i3-i"), true, "closed the connection"},
      {"no answer at all", "", false, "did not answer in time"},
  };
  for (const Case& c : cases) {
    Pair p;
    if (!c.written.empty()) {
      ASSERT_EQ(write(p.sway, c.written.data(), c.written.size()), (ssize_t)c.written.size());
    }
    if (c.closeAfter) shutdown(p.sway, SHUT_WR);
    std::string got, error;
    EXPECT_FALSE(IpcExchange(p.ours, kIpcGetTree, "", &got, &error, 200)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

TEST(SwayIpc, ConnectSaysWhyNothingAnswers) {
  std::string error;
  EXPECT_EQ(IpcConnect("/nonexistent/sway-ipc.sock", &error), -1);
  EXPECT_EQ(error, std::strerror(ENOENT));
  EXPECT_EQ(IpcConnect(std::string(200, 'x'), &error), -1);
  EXPECT_NE(error.find("too long"), std::string::npos);
}

}  // namespace
