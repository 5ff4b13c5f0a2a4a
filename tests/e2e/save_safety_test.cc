// Saving the desktop file: a run killed at any moment leaves either the old
// desktop or the new one, complete; runs started together against one file
// take turns, and none loses another's change.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <nlohmann/json.hpp>

#include "program_run.h"
#include "support/test_files.h"

namespace {

using Clock = std::chrono::steady_clock;

// A desktop of 300 titled top-level windows, each with untitled children, so
// that the file is about a megabyte and writing it takes a noticeable time.
std::string LargeDesktop() {
  std::string text = "{\"windows\": [\n";
  char buf[160];
  for (int i = 1; i <= 300; ++i) {
    std::snprintf(buf, sizeof buf, "%s{\"text\": \"Window %04d ", i == 1 ? "" : ",\n", i);
    text += buf;
    text += std::string(100, 'x');  // long titles: more bytes to write
    std::snprintf(buf, sizeof buf, "\", \"x\": %d, \"y\": %d, \"cx\": 300, \"cy\": 200, \"children\": [", i, 2 * i);
    text += buf;
    for (int c = 0; c < 10; ++c) {
      std::snprintf(buf, sizeof buf, "%s{\"id\": %d, \"x\": %d, \"cx\": 10, \"cy\": 10}", c ? ", " : "", c + 1, c);
      text += buf;
    }
    text += "]}";
  }
  text += "\n]}\n";
  return text;
}

// The file parsed, or a discarded value when it is missing or not complete JSON.
nlohmann::json ParseFile(const std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(bytes, nullptr, false);
}

// Sleeps for the given number of microseconds.
void SleepMicroseconds(long us) {
  struct timespec t = {us / 1000000, (us % 1000000) * 1000};
  nanosleep(&t, nullptr);
}

// What the folder of the desktop looks like: its entries with their size,
// modification time and inode, so that any write into it shows as a change.
std::string FolderState(const std::string& folder) {
  std::string state;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    struct stat st;
    if (stat(entry.path().c_str(), &st) != 0) continue;
    state += entry.path().filename().string() + " " + std::to_string(st.st_size) + " " +
             std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
             std::to_string(st.st_ino) + "\n";
  }
  return state;
}

// True once the child has ended (it is not reaped, so WaitProcess still can).
bool HasEnded(pid_t pid) {
  siginfo_t info = {};
  return waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// True when the kernel's table of locks shows `pid` waiting for a whole-file
// lock on the file with inode `ino` (a waiter's line is marked "->").
bool WaitsForFlock(pid_t pid, ino_t ino) {
  std::string table;
  if (!ReadWholeFile("/proc/locks", &table)) return false;
  std::istringstream lines(table);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string number, arrow, kind, advisory, mode, owner, file;
    fields >> number >> arrow >> kind >> advisory >> mode >> owner >> file;
    // The file is major:minor:inode.
    if (arrow == "->" && kind == "FLOCK" && mode == "WRITE" && owner == std::to_string(pid) &&
        file.substr(file.rfind(':') + 1) == std::to_string(ino))
      return true;
  }
  return false;
}

// Kills the child `extra_us` after the first change in `folder`, the start of
// the save; returns false when the run ended without touching the folder.
bool KillWhenWriting(pid_t pid, const std::string& folder, long extra_us) {
  const std::string before = FolderState(folder);
  while (!HasEnded(pid)) {
    if (FolderState(folder) != before) {
      SleepMicroseconds(extra_us);
      kill(pid, SIGKILL);
      return true;
    }
  }
  return false;
}

TEST(SaveSafety, AKilledRunLeavesTheOldOrTheNewDesktopWhole) {
  TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  // The desktop sits in a folder of its own, so that a write there is the program's save.
  const std::string desk_folder = folder.path + "/desk";
  ASSERT_TRUE(std::filesystem::create_directory(desk_folder));
  const std::string original = LargeDesktop();
  const std::string desktop = desk_folder + "/desktop.json";
  const std::vector<std::string> args = {"MINIMIZE", "*"};
  nlohmann::json old_desktop = nlohmann::json::parse(original);

  // One full run gives the new desktop and how long a run takes.
  ASSERT_TRUE(WriteWholeFile(desktop, original));
  Clock::time_point start = Clock::now();
  ProgramRun full = RunTembrial(folder.path + "/full", desktop, args);
  long run_us = (long)std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
  ASSERT_TRUE(full.end.exited && full.end.code == 0) << DescribeEnd(full.end) << "\n" << full.out.substr(0, 2000);
  nlohmann::json new_desktop = ParseFile(desktop);
  ASSERT_FALSE(new_desktop.is_discarded()) << "the saved desktop is not JSON";
  ASSERT_NE(new_desktop, old_desktop) << "MINIMIZE * changed nothing, so the test would show nothing";

  // The first rounds kill after delays that sweep the whole run; the others watch
  // for the save to begin and kill at growing moments into it.
  const int timed_rounds = 30, save_rounds = 40;
  int old_seen = 0, new_seen = 0, finished = 0, during_save = 0;
  for (int round = 0; round < timed_rounds + save_rounds; ++round) {
    std::filesystem::remove_all(desk_folder);
    std::filesystem::create_directory(desk_folder);
    ASSERT_TRUE(WriteWholeFile(desktop, original));
    bool timed = round < timed_rounds;
    // Into the save the steps grow geometrically, from 23 us to about 5 ms, so that
    // both a fast save and a slow one (sanitizers, a synced disk) are crossed.
    int k = round - timed_rounds;
    long delay = timed ? run_us * 12 / 10 * round / (timed_rounds - 1) : k == 0 ? 0 : (long)(20 * std::pow(1.15, k));
    std::string error;
    pid_t pid = StartTembrial(folder.path + "/round", desktop, args, &error);
    ASSERT_GE(pid, 0) << error;
    if (timed) {
      SleepMicroseconds(delay);
      kill(pid, SIGKILL);
    } else {
      during_save += KillWhenWriting(pid, desk_folder, delay);
    }
    ProcessEnd end = WaitProcess(pid, 30000);
    ASSERT_FALSE(end.timed_out);
    if (end.exited) ++finished;
    std::string when = "round " + std::to_string(round) + ", killed " + std::to_string(delay) + " us after " +
                       (timed ? "the start" : "the save began");
    nlohmann::json now = ParseFile(desktop);
    ASSERT_FALSE(now.is_discarded()) << when << ": the desktop file is not complete JSON";
    if (now == old_desktop) ++old_seen;
    else if (now == new_desktop) ++new_seen;
    else FAIL() << when << ": the desktop is neither the old nor the new one";
  }
  std::printf("a run takes %ld us; after %d kills (%d during the save): %d old desktops, %d new ones, "
              "%d runs ended before the kill\n",
              run_us, timed_rounds + save_rounds, during_save, old_seen, new_seen, finished);

  // A killed run leaves no lock behind: the next run goes through normally.
  ASSERT_TRUE(WriteWholeFile(desktop, original));
  ProgramRun after = RunTembrial(folder.path + "/after", desktop, args, 30000);
  EXPECT_TRUE(after.end.exited && after.end.code == 0) << DescribeEnd(after.end);
  EXPECT_EQ(ParseFile(desktop), new_desktop);
}

TEST(SaveSafety, RunsStartedTogetherKeepEveryChange) {
  TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const int runs = 50;
  std::string text = "{\"windows\": [";
  for (int i = 1; i <= runs; ++i) text += (i > 1 ? ", " : "") + std::string("{\"text\": \"Old ") + std::to_string(i) + "\"}";
  text += "]}\n";
  const std::string desktop = folder.path + "/desktop.json";
  ASSERT_TRUE(WriteWholeFile(desktop, text));

  std::vector<pid_t> pids;
  for (int i = 1; i <= runs; ++i) {
    std::string error;
    pid_t pid = StartTembrial(folder.path + "/run" + std::to_string(i), desktop,
                              {"RENAME", "Old " + std::to_string(i), "New " + std::to_string(i)}, &error);
    ASSERT_GE(pid, 0) << error;
    pids.push_back(pid);
  }
  for (int i = 1; i <= runs; ++i) {
    ProcessEnd end = WaitProcess(pids[i - 1], 60000);
    std::string out;
    ReadWholeFile(folder.path + "/run" + std::to_string(i) + ".stdout", &out);
    EXPECT_TRUE(end.exited && end.code == 0) << "run " << i << ": " << DescribeEnd(end) << "\n" << out;
    EXPECT_EQ(out, "RENAME sent to \"Old " + std::to_string(i) + "\"\n");
  }

  nlohmann::json saved = ParseFile(desktop);
  ASSERT_FALSE(saved.is_discarded()) << "the desktop file is not complete JSON";
  ASSERT_TRUE(saved.contains("windows") && saved["windows"].is_array());
  ASSERT_EQ(saved["windows"].size(), (size_t)runs);
  for (int i = 1; i <= runs; ++i)
    EXPECT_EQ(saved["windows"][i - 1].value("text", ""), "New " + std::to_string(i)) << "window " << i;
}

TEST(SaveSafety, RunsThatChangeNothingDoNotWaitForOneThatChanges) {
  TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string desktop = folder.path + "/desktop.json";
  ASSERT_TRUE(WriteWholeFile(desktop, "{\"windows\": [{\"text\": \"Notes\"}]}\n"));
  // The test holds the desktop's lock, as a run does from its first change to its save.
  int held = open(desktop.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  ProgramRun dump = RunTembrial(folder.path + "/dump", desktop, {"DUMP", "*"}, 20000);
  EXPECT_TRUE(dump.end.exited && dump.end.code == 0) << DescribeEnd(dump.end);
  EXPECT_EQ(dump.out, "Window (0x80000001, Not owned): \"Notes\"\n");

  // A run that changes the desktop waits for the lock, and then keeps its change.
  struct stat st;
  ASSERT_EQ(stat(desktop.c_str(), &st), 0);
  std::string error;
  pid_t pid = StartTembrial(folder.path + "/minimize", desktop, {"MINIMIZE", "*"}, &error);
  ASSERT_GE(pid, 0) << error;
  // It shows as waiting for the desktop's lock; a run that ends first did not wait.
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  bool waiting = false;
  while (!(waiting = WaitsForFlock(pid, st.st_ino)) && !HasEnded(pid) && Clock::now() < deadline)
    SleepMicroseconds(1000);
  EXPECT_TRUE(waiting) << "the changing run was not seen waiting for the lock";
  EXPECT_FALSE(HasEnded(pid)) << "the changing run ended while the lock was held";
  close(held);
  ProcessEnd end = WaitProcess(pid, 20000);
  EXPECT_TRUE(end.exited && end.code == 0) << DescribeEnd(end);
  EXPECT_EQ(ParseFile(desktop)["windows"][0]["state"], nlohmann::json::array({"minimized"}));
}

}  // namespace
