// Fuzz target: one whole run of the program on a command line of any bytes and
// length (action word, pattern, arguments), against the sample desktop or one
// of the small desktops in fuzz/desktops. One input, one process: run it under
// AFL++ (its fork server gives every input a fresh process), or replay a file
// with `fuzz_cli < input`.
//
// Input: byte 0 chooses the setting (below); the rest, split at NUL bytes, is
// argument 1 onward. The run must end through exit() with one of the program's
// exit codes (checked by the exit guard); sanitizer reports abort.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/run_driver.h"
#include "exit_guard.h"
#include "harness_desktop.h"

namespace {

// The desktops a run can be given, chosen by the low three bits of byte 0.
const char* const kDesktops[] = {
    nullptr,            // the built-in sample desktop
    "frames.json",      // menus, owned and special windows
    "faults.json",      // calls that fail
    "vanishing.json",   // windows that go away, deep trees, long titles
    "crowded.json",     // more titled windows than the window table holds
    "broken.json",      // a desktop file that cannot be read
};

}  // namespace

int main() {
  std::string input = ReadStandardInput();
  if (input.empty()) LeaveWithoutRun();
  unsigned char setting = input[0];

  const unsigned desktopCount = sizeof kDesktops / sizeof kDesktops[0];
  unsigned desktop = (setting & 7) % (desktopCount + 1);
  unsetenv("PMSIM_DESKTOP");
  if (desktop == desktopCount) {
    setenv("PMSIM_DESKTOP", "/nonexistent/tembrial-fuzz/desktop.json", 1);
  } else if (kDesktops[desktop]) {
    UseDesktopFile(kDesktops[desktop]);
  }
  // Bit 3: show the syntax-error message box; bit 4: journal every call.
  if (setting & 8) unsetenv("TEMBRIAL_NO_POPUPS");
  else setenv("TEMBRIAL_NO_POPUPS", "", 1);
  if (setting & 16) setenv("PMSIM_JOURNAL", "/dev/null", 1);
  else unsetenv("PMSIM_JOURNAL");

  // The arguments live as long as the process, as the real argument vector does.
  static std::vector<std::string> words;
  size_t start = 1;
  for (size_t i = 1; i <= input.size(); ++i) {
    if (i == input.size() || input[i] == '\0') {
      words.push_back(input.substr(start, i - start));
      start = i + 1;
    }
  }
  static std::vector<char*> argv;
  static char program[] = "TEMBRIAL.EXE";
  argv.push_back(program);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  g_exitGuard.checkCodes = true;
  RunProgram((int)argv.size() - 1, argv.data());
}
