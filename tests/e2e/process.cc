// Child processes for the process-level tests: posix_spawn, a deadline, files.
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Starts a child with posix_spawn, polls it until it ends, and turns its wait status into a
// ProcessEnd that DescribeEnd puts into words. RunProcess joins StartProcess and WaitProcess; a
// caller with work to do while the child runs calls the two itself. The pid links them: it also
// names the child's process group, which WaitProcess needs for its kill. WaitProcess reaps the
// child, so a pid is waited for once.
pid_t StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& stdout_path, const std::string& stderr_path, std::string* error,
                   const std::string& cwd) {
  std::vector<char*> av, ev;
  for (const std::string& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  av.push_back(nullptr);
  for (const std::string& e : env) ev.push_back(const_cast<char*>(e.c_str()));
  ev.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order they are added, so relative output paths are opened inside cwd.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Each child leads its own process group, so that a kill reaches anything it started.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  // posix_spawn returns the error number itself, so rc, not errno, gives the reason.
  int rc = posix_spawn(&pid, av[0], &actions, &attr, av.data(), ev.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
    return -1;
  }
  return pid;
}

ProcessEnd WaitProcess(pid_t pid, int timeout_ms) {
  ProcessEnd end;
  end.started = true;
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  int status = 0;
  while (true) {
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    // A result of 0 means the child is still running, and an interrupted call is simply tried
    // again.
    if (got < 0 && errno != EINTR) {
      end.started = false;
      end.error = std::string("waitpid: ") + std::strerror(errno);
      return end;
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 1.9 s to 2.1 s gives 1000 - 800 = 200 ms.
    long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    // The flag limits the kill to one; the loop then goes on until waitpid has reaped the killed
    // child.
    if (elapsed > timeout_ms && !end.timed_out) {
      end.timed_out = true;
      kill(-pid, SIGKILL);  // the whole group: a shell's children go with it
    }
    struct timespec pause = {0, 1000000};  // 1 ms: short runs are not slowed down much
    nanosleep(&pause, nullptr);
  }
  if (WIFEXITED(status)) {
    end.exited = true;
    end.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return end;
}

ProcessEnd RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::string& stdout_path, const std::string& stderr_path, int timeout_ms,
                      const std::string& cwd) {
  ProcessEnd end;
  // After a failed start, end.started is still false, so DescribeEnd returns the error stored
  // here.
  pid_t pid = StartProcess(argv, env, stdout_path, stderr_path, &end.error, cwd);
  if (pid < 0) return end;
  return WaitProcess(pid, timeout_ms);
}

std::string DescribeEnd(const ProcessEnd& end) {
  if (!end.started) return end.error;
  // Tested before the signal, since a child killed at the deadline normally carries SIGKILL as
  // well.
  if (end.timed_out) return "did not end in time and was killed";
  if (end.exited) return "exit code " + std::to_string(end.code);
  return "killed by signal " + std::to_string(end.signal) + " (" + strsignal(end.signal) + ")";
}

std::string ChildPath() {
  const char* p = std::getenv("PATH");
  return p && *p ? p : "/usr/bin:/bin";
}

