// Running the built program on a desktop file from a process-level test, with
// the same clean environment that the case runner gives it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "process.h"

// What one finished run of the program left.
struct ProgramRun {
  ProcessEnd end;
  std::string out;  // standard output
  std::string err;  // standard error
};

// The built program's path.
std::string TembrialPath();

// The environment of a run on `desktop` with the journal in `journal` (empty: none).
std::vector<std::string> TembrialEnv(const std::string& desktop, const std::string& journal);

// Starts the program on `desktop` with `args`; its output goes to files named
// after `tag`. Returns the pid, or -1 with *error.
pid_t StartTembrial(const std::string& tag, const std::string& desktop, const std::vector<std::string>& args,
                    std::string* error);

// Runs the program on `desktop` with `args` to its end (at most `timeout_ms`).
ProgramRun RunTembrial(const std::string& tag, const std::string& desktop, const std::vector<std::string>& args,
                       int timeout_ms = 60000);
