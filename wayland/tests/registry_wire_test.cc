// The registry read on the socket itself: a compositor's sound events are
// taken whole or in pieces, every faulty message gives libwayland's cause,
// and a silent or vanished compositor ends the read with a reason.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "registry_wire.h"

namespace {

// Words go in the machine's own byte order, which is the order Wayland's wire uses between
// processes of one host.
void Put(std::string* s, std::uint32_t w) { s->append(reinterpret_cast<const char*>(&w), 4); }

// A message: object, opcode and the argument words; the size is counted unless given.
std::string Message(std::uint32_t object, std::uint32_t opcode, const std::string& args, int size = -1) {
  std::string m;
  Put(&m, object);
  // The second word holds the size in its upper 16 bits and the opcode in the lower. Four bytes of
  // arguments count as 8 + 4 = 12, giving 0x000C0000 for opcode 0. A given size is written as it
  // stands, so that a test can make the header disagree with the bytes that follow.
  Put(&m, ((size < 0 ? (std::uint32_t)(8 + args.size()) : (std::uint32_t)size) << 16) | opcode);
  return m + args;
}

std::string Uint(std::uint32_t w) {
  std::string s;
  Put(&s, w);
  return s;
}

// A string argument: its length with the NUL, its bytes, padding.
std::string Text(const std::string& text) {
  // "no" gives the length 3, then three bytes and one of padding, 8 bytes in all. The padding loop
  // may count the length word too, as that is itself four bytes.
  std::string s = Uint((std::uint32_t)text.size() + 1) + text;
  s.push_back('\0');
  while (s.size() % 4) s.push_back('\0');
  return s;
}

std::string Global(std::uint32_t name, const std::string& interface) {
  // Object 2 is the registry, the id that our first request gives it. The version is fixed at 1.
  return Message(2, 0, Uint(name) + Text(interface) + Uint(1));
}
// The event of callback 3, the id that our sync request names; the serial 7 is arbitrary.
const std::string kDone = Message(3, 0, Uint(7));
// The display's own event that id 3 is free again, which a compositor sends after the done.
const std::string kDeleteCallback = Message(1, 1, Uint(3));

// Each call starts from a fresh RegistryScan, so nothing carries over from one case to the next.
RegistryScan Scan(const std::string& bytes, std::size_t* used = nullptr) {
  RegistryScan scan;
  std::size_t n = ScanRegistryEvents(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &scan);
  if (used) *used = n;
  return scan;
}

TEST(RegistryWire, RequestsAreGetRegistryThenSync) {
  std::uint8_t out[24];
  ASSERT_EQ(RegistryRequests(out), 24u);
  // Two messages of 12 bytes each, both to the display, object 1. As requests are handled in
  // order, the done for the sync comes after the globals that get_registry brings.
  std::string expected = Message(1, 1, Uint(2)) + Message(1, 0, Uint(3));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 24), expected);
}

TEST(RegistryWire, SoundEventsFindTheInterface) {
  struct Case {
    const char* what;
    std::string bytes;
    bool toplevel, done;
  } cases[] = {
      {"announced", Global(1, "wl_compositor") + Global(9, "zwlr_foreign_toplevel_manager_v1") + kDone, true, true},
      {"not announced", Global(1, "wl_compositor") + Global(2, "zwlr_foreign_toplevel_manager_v2") + kDone, false, true},
      {"a longer name that begins with it", Global(2, "zwlr_foreign_toplevel_manager_v1x") + kDone, false, true},
      {"removed later still counts", Global(4, "zwlr_foreign_toplevel_manager_v1") + Message(2, 1, Uint(4)) + kDone,
       true, true},
      {"after the done, in the same read", kDone + Global(4, "zwlr_foreign_toplevel_manager_v1") + kDeleteCallback, true,
       true},
      {"events of unknown objects passed over", Message(44, 9, "abcd") + kDone, false, true},
      {"no done yet", Global(1, "wl_shm"), false, false},
  };
  for (const Case& c : cases) {
    std::size_t used = 0;
    RegistryScan scan = Scan(c.bytes, &used);
    EXPECT_EQ(scan.fault, 0) << c.what;
    // Everything must be consumed, also what stands behind the done: the done does not end the
    // scan.
    EXPECT_EQ(used, c.bytes.size()) << c.what;
    EXPECT_EQ(scan.foreignToplevel, c.toplevel) << c.what;
    EXPECT_EQ(scan.done, c.done) << c.what;
  }
}

TEST(RegistryWire, APartialMessageWaitsForItsRest) {
  std::string all = Global(9, "zwlr_foreign_toplevel_manager_v1") + kDone;
  // The global takes 56 bytes and the done 12, so the cuts run from 0 to 67 and the done is never
  // whole. A cut at 60 falls inside the done's header.
  for (std::size_t cut = 0; cut < all.size(); ++cut) {
    std::size_t used = 0;
    RegistryScan scan = Scan(all.substr(0, cut), &used);
    ASSERT_EQ(scan.fault, 0) << cut;
    EXPECT_FALSE(scan.done) << cut;
    EXPECT_LE(used, cut);
    // What was left is read with the rest: the same result as in one piece.
    RegistryScan rest = scan;
    // The rest begins at used, not at cut: the bytes of a message begun but not consumed must be
    // passed again from its first byte. The copied scan keeps an interface found before the cut.
    std::string tail = all.substr(used);
    ScanRegistryEvents(reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size(), &rest);
    EXPECT_TRUE(rest.done && rest.foreignToplevel) << cut;
  }
}

TEST(RegistryWire, HostileMessagesFaultWithLibwaylandsCause) {
  // Four bytes fill the word exactly, so the missing NUL is the only fault.
  std::string unterminated = Uint(4) + "abcd";  // length 4 whose last byte is no NUL
  struct Case {
    const char* what;
    std::string bytes;
    // The errno value expected. For a display error it depends on the object as well as the code:
    // code 0 gives EINVAL on object 1 but EPROTO on the registry, object 2.
    int fault;
  } cases[] = {
      {"size below a header", Message(2, 0, "", 4) + std::string(8, '\0'), EINVAL},
      {"size of zero", Message(5, 0, "", 0) + std::string(8, '\0'), EINVAL},
      {"size not whole words", Message(2, 0, "", 10) + std::string(8, '\0'), EINVAL},
      {"size above the limit", Message(2, 0, "", 4100), EPROTO},
      {"global without its version", Message(2, 0, Uint(1) + Text("wl_shm")), EINVAL},
      {"null interface", Message(2, 0, Uint(1) + Uint(0) + Uint(1)), EINVAL},
      {"string longer than the message", Message(2, 0, Uint(1) + Uint(200) + "ab\0\0" + Uint(1)), EINVAL},
      {"string without its NUL", Message(2, 0, Uint(1) + unterminated + Uint(1)), EINVAL},
      {"NUL inside the string", Message(2, 0, Uint(1) + Uint(4) + std::string("a\0b\0", 4) + Uint(1)), EINVAL},
      {"unknown registry event", Message(2, 2, Uint(1)), EPROTO},
      {"unknown callback event", Message(3, 1, Uint(1)), EPROTO},
      {"unknown display event", Message(1, 2, ""), EPROTO},
      {"done without its serial", Message(3, 0, ""), EINVAL},
      {"display error: invalid object", Message(1, 0, Uint(1) + Uint(0) + Text("no")), EINVAL},
      {"display error: no memory", Message(1, 0, Uint(1) + Uint(2) + Text("no")), ENOMEM},
      {"display error: implementation", Message(1, 0, Uint(1) + Uint(3) + Text("no")), EPROTO},
      {"display error: another code", Message(1, 0, Uint(1) + Uint(77) + Text("no")), EFAULT},
      {"error on the registry", Message(1, 0, Uint(2) + Uint(0) + Text("\x1b[2J")), EPROTO},
      {"error on an unknown object", Message(1, 0, Uint(9) + Uint(0) + Text("no")), EINVAL},
      {"error after the done, in the same read", kDone + Message(1, 0, Uint(3) + Uint(0) + Text("late")), EPROTO},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.bytes).fault, c.fault) << c.what;
}

// Our end and the compositor's end of a connection.
struct Pair {
  int ours = -1, theirs = -1;
  Pair() {
    int fds[2];
    // A stream keeps no message borders, so pieces may arrive split or joined, as on a real
    // Wayland socket.
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ours = fds[0];
    theirs = fds[1];
  }
  ~Pair() {
    // A test that hung up has set theirs to -1, so it is not closed twice. Our end is left alone
    // here, as the tests hand it to ReadRegistry.
    if (theirs >= 0) close(theirs);
  }
  std::string Received() {
    // More room than the 24 bytes of the requests, so that surplus bytes would show in the size.
    char buffer[64];
    ssize_t n = recv(theirs, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, (std::size_t)n) : std::string();
  }
  // Without SIGPIPE: what comes after the done may find our end closed.
  bool Send(const std::string& bytes) {
    // A partial send counts as a failure too.
    return send(theirs, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t)bytes.size();
  }
};

TEST(RegistryWire, ReadsTheRegistryOnTheSocket) {
  Pair pair;
  // A compositor that answers in small pieces, as a slow one may.
  std::thread compositor([&] {
    EXPECT_EQ(pair.Received().size(), 24u);
    std::string answer = Global(1, "wl_seat") + Global(2, "zwlr_foreign_toplevel_manager_v1") + kDone + kDeleteCallback;
    // Five is no multiple of the four-byte word, so pieces end inside words and headers. The 108
    // bytes go in 22 pieces, the last of three bytes. The result of Send is not checked, since the
    // done ends at byte 96 and the reader may be gone after it.
    for (std::size_t at = 0; at < answer.size(); at += 5) {
      pair.Send(answer.substr(at, 5));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  bool toplevel = false;
  std::string reason;
  // EXPECT and not ASSERT: an early return would destroy a thread not yet joined, which ends the
  // whole program.
  EXPECT_TRUE(ReadRegistry(pair.ours, 2000, &toplevel, &reason)) << reason;
  compositor.join();
  EXPECT_TRUE(toplevel);
}

TEST(RegistryWire, ACompositorThatFailsGivesAReason) {
  struct Case {
    const char* what;
    std::string answer;
    bool hangUp;
    const char* reason;
  } cases[] = {
      {"silent", "", false, "the compositor did not answer in time"},
      {"no done before the silence", Global(1, "wl_seat"), false, "the compositor did not answer in time"},
      {"hangs up", Global(1, "wl_seat"), true, "the connection broke (Broken pipe)"},
      {"protocol error", Message(1, 0, Uint(1) + Uint(1) + Text("bad request")), false,
       "the connection broke (Invalid argument)"},
  };
  for (const Case& c : cases) {
    Pair pair;
    if (!c.answer.empty()) {
      // Sent before the read starts; the socket's buffer holds it until then.
      ASSERT_TRUE(pair.Send(c.answer)) << c.what;
    }
    if (c.hangUp) {
      // Closed before ReadRegistry begins, so that even its requests find no reader.
      close(pair.theirs);
      pair.theirs = -1;
    }
    // Starts as true, so that the last check shows that a failed read sets it to false.
    bool toplevel = true;
    std::string reason;
    EXPECT_FALSE(ReadRegistry(pair.ours, 100, &toplevel, &reason)) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
    EXPECT_FALSE(toplevel) << c.what;
  }
}

}  // namespace
