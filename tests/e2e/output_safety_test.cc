// What a run tells and keeps when its standard output, its journal or its
// save fails: a report that could not be written, a journal that lost lines
// and a desktop that was not saved each end the run with exit code 200 (said
// on standard output where it can still be read), the desktop keeps what the
// run did, nothing goes to standard error, and no run hangs or waits on a
// reader that is slow. On a terminal, no control byte of another program's
// text reaches the screen; into a pipe every byte is kept.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "program_run.h"
#include "support/test_files.h"

namespace {

// Where a run's standard output goes.
enum class Out {
  Pipe,        // a pipe that the test reads
  ReaderGone,  // a pipe whose reading end is closed before the run starts
  Closed,      // no descriptor 1 at all
  DevFull,     // /dev/full: every write fails with "No space left on device"
  Terminal,    // a pseudo-terminal in raw mode (no line ends translated), whose other side the test reads
};

// One run of the program in a folder of its own (the desktop is desktop.json there).
struct Launch {
  std::string folder;
  std::vector<std::string> args;
  std::string journal;  // PMSIM_JOURNAL, relative to the folder; empty: none
  std::string desktop = "desktop.json";  // PMSIM_DESKTOP, relative to the folder
  Out out = Out::Pipe;
  bool closeStdinAndStderr = false;
  long long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes; -1: none
  int pipeSize = 0;              // F_SETPIPE_SZ of the output pipe; 0: the default
};

struct Ended {
  ProcessEnd end;
  std::string out;  // what came through the pipe
  std::string err;  // what was written to standard error
};

// Starts the run as a script would (standard signal dispositions, its own
// process group); returns its pid, and the reading end of its output pipe in *outFd.
pid_t Start(const Launch& l, int* outFd) {
  *outFd = -1;
  std::vector<std::string> argv = {TembrialPath()};
  argv.insert(argv.end(), l.args.begin(), l.args.end());
  std::vector<std::string> env = TembrialEnv(l.desktop, l.journal);
  std::vector<char*> av, ev;
  for (std::string& a : argv) av.push_back(a.data());
  av.push_back(nullptr);
  for (std::string& e : env) ev.push_back(e.data());
  ev.push_back(nullptr);
  int fds[2] = {-1, -1};
  if ((l.out == Out::Pipe || l.out == Out::ReaderGone) && pipe2(fds, O_CLOEXEC) != 0) return -1;
  if (fds[1] >= 0 && l.pipeSize > 0 && fcntl(fds[1], F_SETPIPE_SZ, l.pipeSize) < 0) return -1;
  // Closed before the start, so that the run can never see a reader.
  if (l.out == Out::ReaderGone) close(fds[0]);
  if (l.out == Out::Terminal) {
    struct termios raw;
    if (openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr) != 0) return -1;
    if (fcntl(fds[0], F_SETFD, FD_CLOEXEC) != 0 || fcntl(fds[1], F_SETFD, FD_CLOEXEC) != 0 ||
        tcgetattr(fds[1], &raw) != 0)
      return -1;
    cfmakeraw(&raw);
    if (tcsetattr(fds[1], TCSANOW, &raw) != 0) return -1;
  }
  std::string errPath = l.folder + "/stderr";
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to the exec.
    setpgid(0, 0);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    int null = open("/dev/null", O_RDONLY);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int full = open("/dev/full", O_WRONLY);
    if (null < 0 || err < 0 || full < 0 || chdir(l.folder.c_str()) != 0) _exit(126);
    if (l.closeStdinAndStderr) {
      close(0);
      close(2);
    } else {
      dup2(null, 0);
      dup2(err, 2);
    }
    if (l.out == Out::Closed) close(1);
    else dup2(l.out == Out::DevFull ? full : fds[1], 1);
    close(null);
    close(err);
    close(full);
    if (l.fileSizeLimit >= 0) {
      struct rlimit limit = {(rlim_t)l.fileSizeLimit, (rlim_t)l.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execve(av[0], av.data(), ev.data());
    _exit(127);
  }
  if (fds[1] >= 0) close(fds[1]);
  if (l.out == Out::Pipe || l.out == Out::Terminal) *outFd = fds[0];
  return pid;
}

// Milliseconds on the monotonic clock.
long long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Reads the pipe to its end or to the deadline, and closes it.
std::string Drain(int fd, long long deadlineMs) {
  std::string out;
  char buffer[65536];
  while (fd >= 0) {
    struct pollfd p = {fd, POLLIN, 0};
    long long left = deadlineMs - NowMs();
    if (left <= 0 || poll(&p, 1, (int)left) <= 0) break;
    // A terminal's other side reads EIO once the run has closed it.
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, (std::size_t)n);
  }
  if (fd >= 0) close(fd);
  return out;
}

// Runs to the end (killed after timeoutMs).
Ended RunToEnd(const Launch& l, int timeoutMs = 30000) {
  Ended e;
  int outFd = -1;
  long long deadline = NowMs() + timeoutMs;
  pid_t pid = Start(l, &outFd);
  if (pid < 0) {
    e.end.error = "cannot start the program";
    return e;
  }
  e.out = Drain(outFd, deadline);
  long long left = deadline - NowMs();
  e.end = WaitProcess(pid, left > 0 ? (int)left : 0);
  ReadWholeFile(l.folder + "/stderr", &e.err);
  return e;
}

// A desktop of n top-level windows "W0", "W1", ... that nothing owns.
std::string Desktop(int n, const std::string& extra = "") {
  std::string text = "{\"windows\": [";
  for (int i = 0; i < n; ++i) text += std::string(i ? "," : "") + "{\"text\": \"W" + std::to_string(i) + "\"}";
  return text + "]" + extra + "}";
}

// How many windows of the desktop file are minimized now.
int MinimizedWindows(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, &text)) return -1;
  nlohmann::json desk = nlohmann::json::parse(text, nullptr, false);
  if (desk.is_discarded()) return -1;
  int count = 0;
  for (const auto& w : desk["windows"])
    if (w.contains("state")) count += std::count(w["state"].begin(), w["state"].end(), "minimized") > 0;
  return count;
}

// True when every line of the journal is a call or a note: no report line strayed into it.
bool OnlyJournalLines(const std::string& journal) {
  std::size_t start = 0;
  while (start < journal.size()) {
    std::size_t end = journal.find('\n', start);
    std::string line = journal.substr(start, end - start);
    std::size_t paren = line.find('(');
    bool call = paren != std::string::npos && paren > 0 &&
                line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") == paren;
    if (!call && line.rfind("!", 0) != 0) return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

TEST(OutputSafety, ALostReportFailsTheRunAndTheDesktopKeepsWhatWasDone) {
  const int windows = 500;
  struct Case {
    const char* name;
    Out out;
    bool closeStdinAndStderr;
    int minimized;  // windows acted on before the run stopped
  } cases[] = {
      // Held until PM has ended, the report fails only at the end: every window was acted on.
      {"standard output on /dev/full", Out::DevFull, false, windows},
      {"standard output closed", Out::Closed, false, windows},
      {"descriptors 0, 1 and 2 closed", Out::Closed, true, windows},
      // A reader that is gone is seen after the first window, and the walk stops there.
      {"a pipe without a reader", Out::ReaderGone, false, 1},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    ASSERT_TRUE(WriteWholeFile(folder.path + "/desktop.json", Desktop(windows)));
    Launch l;
    l.folder = folder.path;
    l.args = {"MINIMIZE", "*"};
    l.journal = "journal.log";
    l.out = c.out;
    l.closeStdinAndStderr = c.closeStdinAndStderr;
    Ended e = RunToEnd(l);
    EXPECT_TRUE(e.end.exited && e.end.code == 200) << c.name << ": " << DescribeEnd(e.end);
    EXPECT_EQ(e.err, "") << c.name;
    EXPECT_EQ(MinimizedWindows(folder.path + "/desktop.json"), c.minimized) << c.name;
    // A descriptor left closed would have made the journal the report.
    std::string journal;
    ASSERT_TRUE(ReadWholeFile(folder.path + "/journal.log", &journal)) << c.name;
    EXPECT_NE(journal.find("WinTerminate("), std::string::npos) << c.name;
    EXPECT_TRUE(OnlyJournalLines(journal)) << c.name << ": a report line is in the journal";
  }
}

TEST(OutputSafety, AFailedSaveIsSaidOnStandardOutputAndEndsWith200) {
  // The save writes a new file, which may not grow past 64 bytes; a pipe is not limited.
  const std::string failed = "WinTerminate() returned (0x1F01)Desktop file \"desktop.json\": ";
  struct Case {
    const char* name;
    std::string desktop;
    std::vector<std::string> args;
    std::string report;  // the lines before the one of the failed save
  } cases[] = {
      {"a run that did its work", Desktop(3), {"MINIMIZE", "W1"}, "MINIMIZE sent to \"W1\"\n"},
      // The failed action's 100 gives way to 200: the windows that worked were not kept either.
      {"a run with a failed action",
       Desktop(2, ", \"faults\": [{\"call\": \"WinSetWindowPos\", \"hwnd\": \"0x80000002\", \"error\": \"0x1234\", "
                  "\"message\": \"Refused\"}]"),
       {"MINIMIZE", "*"},
       "MINIMIZE sent to \"W0\"\nMINIMIZE sent to \"W1\", FAILED ((0x1234)Refused)\n"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    ASSERT_TRUE(WriteWholeFile(folder.path + "/desktop.json", c.desktop));
    Launch l;
    l.folder = folder.path;
    l.args = c.args;
    l.fileSizeLimit = 64;
    Ended e = RunToEnd(l);
    EXPECT_TRUE(e.end.exited && e.end.code == 200) << c.name << ": " << DescribeEnd(e.end);
    EXPECT_EQ(e.err, "") << c.name;
    EXPECT_EQ(e.out.compare(0, c.report.size() + failed.size(), c.report + failed), 0) << c.name << ":\n" << e.out;
    EXPECT_NE(e.out.find("(File too large)"), std::string::npos) << c.name << ": the reason is shown\n" << e.out;
    EXPECT_EQ(e.out.find('\n', c.report.size()), e.out.size() - 1) << c.name << ": one line for the save\n" << e.out;
    std::string after;
    ASSERT_TRUE(ReadWholeFile(folder.path + "/desktop.json", &after));
    EXPECT_EQ(after, c.desktop) << c.name << ": the old desktop is kept";
  }
}

TEST(OutputSafety, AJournalThatCannotBeWrittenFailsTheRunAtItsNextCheck) {
  // The journal may not grow past the limit. It is filled beforehand, either
  // to the limit (its first line fails) or to just before the line of the
  // window change (measured in a run without a limit).
  const long long limit = 4096;
  const std::string desktop = Desktop(2);
  std::string baseline;
  {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    ASSERT_TRUE(WriteWholeFile(folder.path + "/desktop.json", desktop));
    Launch l;
    l.folder = folder.path;
    l.args = {"MINIMIZE", "W1"};
    l.journal = "journal.log";
    ASSERT_TRUE(RunToEnd(l).end.exited);
    ASSERT_TRUE(ReadWholeFile(folder.path + "/journal.log", &baseline));
  }
  std::size_t change = baseline.find("WinSetWindowPos(");
  ASSERT_NE(change, std::string::npos) << baseline;
  const std::string cannot = "(0x1F01)Journal file \"journal.log\": cannot write (File too large)\n";
  struct Case {
    const char* name;
    long long filled;
    std::string out;
    int minimized;
  } cases[] = {
      {"at its first line", limit, "WinCreateMsgQueue() returned " + cannot, 0},
      {"at the window change", limit - (long long)change - 1, "MINIMIZE sent to \"W1\"\nWinTerminate() returned " + cannot, 1},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    ASSERT_TRUE(WriteWholeFile(folder.path + "/desktop.json", desktop));
    ASSERT_TRUE(WriteWholeFile(folder.path + "/journal.log", std::string((std::size_t)c.filled, '#')));
    Launch l;
    l.folder = folder.path;
    l.args = {"MINIMIZE", "W1"};
    l.journal = "journal.log";
    l.fileSizeLimit = limit;
    Ended e = RunToEnd(l);
    EXPECT_TRUE(e.end.exited && e.end.code == 200) << c.name << ": " << DescribeEnd(e.end);
    EXPECT_EQ(e.out, c.out) << c.name;
    EXPECT_EQ(e.err, "") << c.name;
    EXPECT_EQ(MinimizedWindows(folder.path + "/desktop.json"), c.minimized) << c.name;
  }
}

TEST(OutputSafety, AJournalThatCannotBeUsedIsRefusedAtOnce) {
  const std::string desktop = Desktop(1);
  const std::string longName = "no-such-folder/" + std::string(300, 'a') + "/journal.log";
  const std::string same = ": is the desktop file; PMSIM_JOURNAL and PMSIM_DESKTOP must name two files";
  struct Case {
    const char* name;
    std::string journal;
    std::string message;
  } cases[] = {
      // A FIFO that nobody reads would hold the run forever at its open.
      {"a FIFO", "journal.fifo", "Journal file \"journal.fifo\": not a regular file"},
      {"a folder", ".", "Journal file \".\": not a regular file"},
      {"a device", "/dev/full", "Journal file \"/dev/full\": not a regular file"},
      // The journal's lines would be appended to the desktop.
      {"the desktop's own name", "desktop.json", "Journal file \"desktop.json\"" + same},
      {"a symbolic link to the desktop", "link.json", "Journal file \"link.json\"" + same},
      {"a hard link to the desktop", "hard.json", "Journal file \"hard.json\"" + same},
      // The name gives up its middle, so that the reason is shown whole.
      {"a long name in a missing folder", longName,
       "Journal file \"no-such-folder/" + std::string(56, 'a') + "..." + std::string(131, 'a') +
           "/journal.log\": cannot open for appending (No such file or directory)"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder.path + "/desktop.json";
    ASSERT_TRUE(WriteWholeFile(path, desktop));
    ASSERT_EQ(mkfifo((folder.path + "/journal.fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("desktop.json", (folder.path + "/link.json").c_str()), 0);
    ASSERT_EQ(link(path.c_str(), (folder.path + "/hard.json").c_str()), 0);
    Launch l;
    l.folder = folder.path;
    l.args = {"MINIMIZE", "W0"};
    l.journal = c.journal;
    Ended e = RunToEnd(l, 10000);
    EXPECT_TRUE(e.end.exited && e.end.code == 200) << c.name << ": " << DescribeEnd(e.end);
    EXPECT_EQ(e.out, "WinCreateMsgQueue() returned (0x1F01)" + c.message + "\n") << c.name;
    EXPECT_EQ(e.err, "") << c.name;
    std::string after;
    ASSERT_TRUE(ReadWholeFile(path, &after));
    EXPECT_EQ(after, desktop) << c.name << ": the desktop is left as it was";
  }
}

TEST(OutputSafety, ALongDesktopNameGivesUpItsMiddleSoThatTheReasonIsShownWhole) {
  TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  Launch l;
  l.folder = folder.path;
  l.desktop = "no-such-folder/" + std::string(400, 'a') + "/desk.json";
  l.args = {"DUMP", "*"};
  Ended e = RunToEnd(l);
  EXPECT_TRUE(e.end.exited && e.end.code == 200) << DescribeEnd(e.end);
  const std::string start = "WinCreateMsgQueue() returned (0x1F01)Desktop file \"no-such-folder/aaa";
  const std::string end = "aaa/desk.json\": cannot open (No such file or directory)\n";
  EXPECT_EQ(e.out.compare(0, start.size(), start), 0) << e.out;
  ASSERT_GE(e.out.size(), end.size());
  EXPECT_EQ(e.out.substr(e.out.size() - end.size()), end) << e.out;
  EXPECT_NE(e.out.find("aaa...aaa"), std::string::npos) << e.out;
  // The PM error text is at most 299 bytes.
  EXPECT_LE(e.out.size(), std::string("WinCreateMsgQueue() returned \n").size() + 299) << e.out;
}

TEST(OutputSafety, ARunWhoseReaderIsSlowDoesNotHoldUpTheDesktop) {
  TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string path = folder.path + "/desktop.json";
  const int windows = 600;
  ASSERT_TRUE(WriteWholeFile(path, Desktop(windows, ", \"sysValues\": {}")));
  // The first run changes every window and reports over 14 KB, more than its
  // pipe and a stream's usual buffer hold together; its output waits until
  // this test reads it.
  Launch slow;
  slow.folder = folder.path;
  slow.args = {"MINIMIZE", "*"};
  slow.pipeSize = 4096;
  int slowOut = -1;
  pid_t slowPid = Start(slow, &slowOut);
  ASSERT_GE(slowPid, 0);
  struct pollfd p = {slowOut, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 30000), 1) << "the first run wrote nothing";
  // The first run is writing its report now. A second run that changes the
  // desktop must be able to take its turn meanwhile.
  Launch other;
  other.folder = folder.path;
  other.args = {"SETSYSVALUE", "W0", "20", "800"};
  Ended second = RunToEnd(other, 15000);
  EXPECT_TRUE(second.end.exited && second.end.code == 0) << "the second run waited for the first one's reader: "
                                                         << DescribeEnd(second.end);
  std::string report = Drain(slowOut, NowMs() + 30000);
  ProcessEnd first = WaitProcess(slowPid, 30000);
  EXPECT_TRUE(first.exited && first.code == 0) << DescribeEnd(first);
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), windows);
  // Both runs' changes are in the desktop.
  EXPECT_EQ(MinimizedWindows(path), windows);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(path, &text));
  nlohmann::json desk = nlohmann::json::parse(text, nullptr, false);
  ASSERT_FALSE(desk.is_discarded());
  EXPECT_EQ(desk["sysValues"]["20"], 800) << text.substr(0, 300);
}

// Titles, menu texts and error texts come from other programs, which may put
// terminal control sequences in them. On a terminal each of their control
// bytes is shown as \xHH; the program's own tabs, line feeds, bells and box
// drawing stay. Into a pipe the same runs write every byte as it is.
TEST(OutputSafety, OnATerminalNoControlByteOfAnotherProgramsTextGetsThrough) {
  const std::string esc45(45, '\x1B');
  std::string esc45Json;  // the same in the desktop file
  for (int i = 0; i < 45; ++i) esc45Json += "\\u001b";
  const std::string desk =
      R"({"windows": [{"text": "evil \u001b]0;PWNED\u0007\u001b[2J end", "children": [{"id": "0x8005", "items": [)"
      R"({"id": "0x64", "text": "~F\u001b[31mile\tCtrl+F"}, {"id": "0x65", "text": ")" + esc45Json + R"("}]}]},)"
      R"({"text": "Two\r\nlines \u00c2\u009b \u00c3\u00a9 tab\there\u007f"}],)"
      R"("faults": [{"call": "WinSetWindowPos", "hwnd": "0x80000003", "error": "0x1234", "message": "Re\u001bfused"}]})";
  const std::string evilRaw = "evil \x1B]0;PWNED\x07\x1B[2J end";
  const std::string evilShown = "evil \\x1B]0;PWNED\\x07\\x1B[2J end";
  const std::string twoRaw = "Two\x1B\x19lines \xC2\x9B \xC3\xA9 tab\there\x7F";
  const std::string twoShown = "Two\\x1B\\x19lines \\xC2\\x9B \xC3\xA9 tab\\x09here\\x7F";
  std::string escapes23;
  for (int i = 0; i < 23; ++i) escapes23 += "\\x1B";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string terminal, pipe;
    std::string desktop = "";  // when not the one above
  };
  const std::string noList =
      R"({"windows": [{"text": "A"}], "faults": [{"call": "WinBeginEnumWindows", "error": "0x1234", "message": "No\u001b[2Jlist"}]})";
  const std::vector<Case> cases = {
      {{"DUMP+", "*"}, 0,
       "Window (0x80000001, Not owned): \"" + evilShown + "\"\n\t* Parent : 0x00000001\n\t* Posn   : (0,0), Size: (0,0).\n"
       "Window (0x80000003, Not owned): \"" + twoShown + "\"\n\t* Parent : 0x00000001\n\t* Posn   : (0,0), Size: (0,0).\n",
       "Window (0x80000001, Not owned): \"" + evilRaw + "\"\n\t* Parent : 0x00000001\n\t* Posn   : (0,0), Size: (0,0).\n"
       "Window (0x80000003, Not owned): \"" + twoRaw + "\"\n\t* Parent : 0x00000001\n\t* Posn   : (0,0), Size: (0,0).\n"},
      {{"SPECIFIEDID", "Two*", "NOFID", "1", "2", "3"}, 0,
       "MsgId 0x01 (MP1=0x02, MP2=0x03) sent to \"" + twoShown + "\"\n",
       "MsgId 0x01 (MP1=0x02, MP2=0x03) sent to \"" + twoRaw + "\"\n"},
      // A failed action's reason comes from PM, and so from the desktop here.
      {{"MINIMIZE", "*"}, 100,
       "MINIMIZE sent to \"" + evilShown + "\"\nMINIMIZE sent to \"" + twoShown + "\", FAILED ((0x1234)Re\\x1Bfused)\n",
       "MINIMIZE sent to \"" + evilRaw + "\"\nMINIMIZE sent to \"" + twoRaw + "\", FAILED ((0x1234)Re\x1B" "fused)\n"},
      // A tab of a menu text is the program's marker " \xCD\x10"; a text too
      // long for its line once escaped is cut between two escapes; the
      // failure line of a window without a menu keeps its bell.
      {{"DUMPMENU", "*"}, 198,
       "DUMPMENU sent to \"" + evilShown + "\"\n\n0x0064 : \"~F\\x1B[31mile \xCD\x10" "Ctrl+F\"\n0x0065 : \"" + escapes23 +
           "...\"\n\nDUMPMENU sent to \"" + twoShown + "\", Can't get menu handle for Menu=0x8005\n\a\n",
       "DUMPMENU sent to \"" + evilRaw + "\"\n\n0x0064 : \"~F\x1B[31mile \xCD\x10" "Ctrl+F\"\n0x0065 : \"" + esc45 +
           "\"\n\nDUMPMENU sent to \"" + twoRaw + "\", Can't get menu handle for Menu=0x8005\n\a\n"},
      // So does the reason of a list of windows that PM could not begin.
      {{"DUMP", "*"}, 200, "WinBeginEnumWindows() returned (0x1234)No\\x1B[2Jlist\n",
       "WinBeginEnumWindows() returned (0x1234)No\x1B[2Jlist\n", noList},
  };
  for (const Case& c : cases) {
    for (Out out : {Out::Terminal, Out::Pipe}) {
      const char* where = out == Out::Terminal ? "terminal" : "pipe";
      TempFolder folder;
      ASSERT_FALSE(folder.path.empty());
      ASSERT_TRUE(WriteWholeFile(folder.path + "/desktop.json", c.desktop.empty() ? desk : c.desktop));
      Launch l;
      l.folder = folder.path;
      l.args = c.args;
      l.out = out;
      Ended e = RunToEnd(l);
      EXPECT_TRUE(e.end.exited && e.end.code == c.code) << c.args[0] << " to a " << where << ": " << DescribeEnd(e.end);
      EXPECT_EQ(e.err, "") << c.args[0] << " to a " << where;
      EXPECT_EQ(e.out, out == Out::Terminal ? c.terminal : c.pipe) << c.args[0] << " to a " << where;
    }
  }
}

}  // namespace
