// The choice of backend: what a value of TEMBRIAL_BACKEND chooses, the
// messages of a value that chooses nothing, and the note on a terminal when
// nothing chose a desktop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "../e2e/process.h"
#include "backend_choice.h"
#include "backend_registry.h"
#include "error_record.h"
#include "path_text.h"
#include "support/test_files.h"

namespace {

// Sets (or, for nullopt, unsets) the variables of a test and puts them back after it.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> settings) {
    for (const auto& [name, value] : settings) {
      const char* old = getenv(name);
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

struct Choice {
  const PmBackend* backend;
  ERRORID id;
  std::string message;
};

// The choice that the environment makes, standard error kept off any terminal.
Choice Choose(std::initializer_list<std::pair<const char*, std::optional<std::string>>> settings) {
  ScopedEnv env(settings);
  Choice c{nullptr, 0, ""};
  c.backend = ChooseBackend(&c.id, &c.message);
  return c;
}

// A variable set empty chooses what the variable unset chooses, with and without a display named.
TEST(BackendChoice, EmptyVariablesCountAsUnset) {
  for (const char* display : {static_cast<const char*>(nullptr), ":7"}) {
    std::optional<std::string> d = display ? std::optional<std::string>(display) : std::nullopt;
    Choice unset = Choose({{"PMSIM_DESKTOP", std::nullopt}, {"TEMBRIAL_BACKEND", std::nullopt}, {"DISPLAY", d}});
    ASSERT_NE(unset.backend, nullptr);
    const std::pair<std::optional<std::string>, std::optional<std::string>> empties[] = {
        {"", std::nullopt}, {std::nullopt, ""}, {"", ""}};
    for (const auto& [desktop, backend] : empties) {
      Choice empty = Choose({{"PMSIM_DESKTOP", desktop}, {"TEMBRIAL_BACKEND", backend}, {"DISPLAY", d}});
      EXPECT_EQ(empty.backend, unset.backend) << (display ? display : "no DISPLAY");
      EXPECT_EQ(empty.message, "");
    }
  }
}

// The words in any case; anything else fails with a message whose reason is
// whole, however long the value, and which is never cut inside a character.
TEST(BackendChoice, NamesAndMessages) {
  EXPECT_EQ(Choose({{"TEMBRIAL_BACKEND", "SIM"}}).backend, FindPmBackend("sim"));
  EXPECT_EQ(Choose({{"TEMBRIAL_BACKEND", "Sim"}}).backend, FindPmBackend("sim"));
  // x11 in any case chooses the same as x11 (the X11 backend, or the not-built message).
  Choice x11 = Choose({{"TEMBRIAL_BACKEND", "x11"}});
  Choice upper = Choose({{"TEMBRIAL_BACKEND", "X11"}});
  EXPECT_EQ(upper.backend, x11.backend);
  EXPECT_EQ(upper.message.empty(), x11.message.empty());

  std::string accents;
  for (int i = 0; i < 3000; ++i) accents += "\xC3\xA9";
  struct Case {
    std::string value;
    std::string start, end;
  };
  const Case cases[] = {
      {"gtk", "TEMBRIAL_BACKEND=\"gtk\"", "\": no such backend (sim, x11, wayland, kde, gnome or win32)"},
      {"sim ", "TEMBRIAL_BACKEND=\"sim \"", "\": no such backend (sim, x11, wayland, kde, gnome or win32)"},
      {accents, "TEMBRIAL_BACKEND=\"\xC3\xA9\xC3\xA9", "\xC3\xA9\": no such backend (sim, x11, wayland, kde, gnome or win32)"},
      {"x" + accents, "TEMBRIAL_BACKEND=\"x\xC3\xA9", "\xC3\xA9\": no such backend (sim, x11, wayland, kde, gnome or win32)"},
  };
  for (const Case& c : cases) {
    Choice got = Choose({{"PMSIM_DESKTOP", std::nullopt}, {"TEMBRIAL_BACKEND", c.value}});
    SCOPED_TRACE(c.value.substr(0, 20));
    EXPECT_EQ(got.backend, nullptr);
    EXPECT_EQ(got.id, kErrNoBackend);
    EXPECT_LE(got.message.size(), kPmMessageRoom);
    EXPECT_EQ(got.message.rfind(c.start, 0), 0u) << got.message;
    ASSERT_GE(got.message.size(), c.end.size());
    EXPECT_EQ(got.message.substr(got.message.size() - c.end.size()), c.end) << got.message;
    // Whole characters only: every byte 0xC3 is followed by its 0xA9.
    bool whole = true;
    for (std::size_t i = 0; i < got.message.size(); ++i)
      if (got.message[i] == '\xC3') whole = whole && i + 1 < got.message.size() && got.message[i + 1] == '\xA9';
    EXPECT_TRUE(whole) << got.message;
  }
  // win32 is a word of every build: the Windows program has it, this one says it is not built in.
  EXPECT_EQ(Choose({{"TEMBRIAL_BACKEND", "WIN32"}}).message,
            "TEMBRIAL_BACKEND=\"WIN32\": that backend is not built into this program");
}

// A pseudo-terminal whose other side a child gets as a path, in raw mode so
// that what the child writes arrives byte for byte.
struct Pty {
  int master = -1, slave = -1;
  std::string path;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    path = ptsname(master);
    // Held open here too, so that the terminal stays up after the child ends.
    slave = open(path.c_str(), O_RDWR | O_NOCTTY);
    termios t;
    if (slave >= 0 && tcgetattr(slave, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(slave, TCSANOW, &t);
    }
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  // All that has arrived, waiting at most a moment for more.
  std::string Drain() {
    std::string text;
    pollfd p{master, POLLIN, 0};
    char buffer[4096];
    while (poll(&p, 1, 200) > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, (std::size_t)n);
    }
    return text;
  }
};

// The program's note goes to standard error only when that is a terminal and
// only when nothing chose the sample; standard output is the same either way.
TEST(BackendChoice, NotesTheSampleDesktopOnATerminal) {
  TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  struct Case {
    const char* what;
    std::vector<std::string> env;
    bool note;
  };
  const Case cases[] = {
      {"nothing chose", {"PATH=" + ChildPath()}, true},
      {"empty values choose nothing", {"PATH=" + ChildPath(), "TEMBRIAL_BACKEND=", "PMSIM_DESKTOP="}, true},
      {"the sample chosen by name", {"PATH=" + ChildPath(), "TEMBRIAL_BACKEND=sim"}, false},
  };
  const std::vector<std::string> argv = {TEMBRIAL_BINARY, "DUMP", "*"};
  const std::string out = folder.path + "/out", err = folder.path + "/err";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Standard error a file: nothing there.
    ProcessEnd end = RunProcess(argv, c.env, out, err, 60000);
    ASSERT_TRUE(end.exited && end.code == 0) << DescribeEnd(end);
    std::string plainOut, plainErr;
    ASSERT_TRUE(ReadWholeFile(out, &plainOut) && ReadWholeFile(err, &plainErr));
    EXPECT_EQ(plainErr, "");
    EXPECT_NE(plainOut.find("\"Notes\""), std::string::npos) << plainOut;
    // Standard error a terminal: one line there, when nothing chose.
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    end = RunProcess(argv, c.env, out, pty.path, 60000);
    ASSERT_TRUE(end.exited && end.code == 0) << DescribeEnd(end);
    std::string ttyOut;
    ASSERT_TRUE(ReadWholeFile(out, &ttyOut));
    EXPECT_EQ(ttyOut, plainOut);
    std::string note = pty.Drain();
    if (!c.note) {
      EXPECT_EQ(note, "");
      continue;
    }
    EXPECT_EQ(note.rfind("TEMBRIAL: nothing chose a desktop, so this run uses the built-in sample desktop", 0), 0u)
        << note;
    EXPECT_EQ(note.find('\n'), note.size() - 1) << note;
    EXPECT_NE(note.find("TEMBRIAL_BACKEND=sim"), std::string::npos) << note;
  }
}

}  // namespace
