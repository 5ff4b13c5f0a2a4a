// Starting the built program as a child process the way a script would: no
// shell, stdin from /dev/null, an environment given in full, output to files.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// How a child ended.
struct ProcessEnd {
  bool started = false;    // false: posix_spawn failed; `error` says why
  bool timed_out = false;  // killed by the wait's deadline
  bool exited = false;     // ended through exit; `code` is its exit code
  int code = 0;
  int signal = 0;          // the signal that ended it, when it did not exit
  std::string error;
};

// Starts `argv[0]` with `argv` and exactly `env` ("NAME=VALUE"), stdin from
// /dev/null and stdout, stderr into the named files, in the folder `cwd` (empty:
// this process's own); returns the pid, or -1 with *error.
pid_t StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& stdout_path, const std::string& stderr_path, std::string* error,
                   const std::string& cwd = "");

// Waits for a started child, killing it with SIGKILL after `timeout_ms`.
ProcessEnd WaitProcess(pid_t pid, int timeout_ms);

// Starts a child and waits for it.
ProcessEnd RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::string& stdout_path, const std::string& stderr_path, int timeout_ms,
                      const std::string& cwd = "");

// Describes how a child ended, for a failure message.
std::string DescribeEnd(const ProcessEnd& end);

// The PATH that the program gets: the tests' own, or a plain default.
std::string ChildPath();
