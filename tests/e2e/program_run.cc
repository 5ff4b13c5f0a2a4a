// Runs of the built program for the process-level tests.
#include "program_run.h"

#include "support/test_files.h"

// Builds the program's command line and its complete environment, and runs it through StartProcess
// and WaitProcess. RunTembrial reads back the two files, named after the tag, that StartTembrial
// directed the output to, so runs that overlap need different tags.
std::string TembrialPath() { return TEMBRIAL_BINARY; }

std::vector<std::string> TembrialEnv(const std::string& desktop, const std::string& journal) {
  std::vector<std::string> env = {"PATH=" + ChildPath(), "PMSIM_DESKTOP=" + desktop};
  // Without a journal the variable is absent, not set to an empty value.
  if (!journal.empty()) env.push_back("PMSIM_JOURNAL=" + journal);
  return env;
}

pid_t StartTembrial(const std::string& tag, const std::string& desktop, const std::vector<std::string>& args,
                    std::string* error) {
  std::vector<std::string> argv = {TembrialPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return StartProcess(argv, TembrialEnv(desktop, ""), tag + ".stdout", tag + ".stderr", error);
}

ProgramRun RunTembrial(const std::string& tag, const std::string& desktop, const std::vector<std::string>& args,
                       int timeout_ms) {
  ProgramRun run;
  pid_t pid = StartTembrial(tag, desktop, args, &run.end.error);
  if (pid < 0) return run;
  run.end = WaitProcess(pid, timeout_ms);
  // Read only after the wait, when the child has finished writing.
  ReadWholeFile(tag + ".stdout", &run.out);
  ReadWholeFile(tag + ".stderr", &run.err);
  return run;
}
