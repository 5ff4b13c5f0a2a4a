// Carrying out one end-to-end case: each step runs the program once on the
// case's desktop file and compares what it did with what the case says.
#pragma once

#include <string>
#include <vector>

#include "case_file.h"

// One way in which a run did not do what its case says.
struct CaseFault {
  int line = 0;  // the case file line of the check that failed
  std::string message;
};

// What the runner needs besides the case: the program and the desktops folder.
struct CaseRunSettings {
  std::string program;       // the path of the program to run
  std::string desktops_dir;  // where `desktop: FILE` finds its files
  int timeout_ms = 60000;    // a run that takes longer is killed and fails
  // A program that starts the program (such as Wine for a Windows build),
  // given the program and its arguments; empty: the program is started itself.
  std::string launcher;
  // The program's report and journal end their lines with CR LF (Windows):
  // they are compared with each CR LF read as the LF that the program wrote.
  bool crlf_line_ends = false;
};

// Runs every step of the case in a fresh temporary folder; returns no faults when
// the program did exactly what the case says.
std::vector<CaseFault> RunTestCase(const TestCase& test_case, const CaseRunSettings& settings);

// The journal lines whose call is one of `names` ("!" denied writes, "*" every line).
std::vector<std::string> SelectJournalLines(const std::string& journal, const std::vector<std::string>& names);
