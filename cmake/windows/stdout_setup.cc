// Standard output of the Windows build, set up before main runs.
//
// The program's rule for its output: buffered, written out at each line feed
// on a console and completely at exit. Windows' C runtime leaves stdout
// unbuffered and writes it a byte at a time (under Wine each write is a round
// trip to the server), and it has no line buffering at all (it takes a
// request for it as one for full buffering). So a console keeps the runtime's
// immediate writes, which shows every line as it ends, and anything else (a
// file, a pipe) gets a full buffer, written out when it fills and at exit.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The console's output code page before the program changed it.
UINT g_consoleCodePage = 0;

// Gives the console back the code page it had.
void RestoreConsoleCodePage() { SetConsoleOutputCP(g_consoleCodePage); }

// Sets stdout up once, at program start.
struct StdoutSetup {
  StdoutSetup() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
      // The program's texts are UTF-8 (its manifest makes that the active code
      // page): the console shows them so while the program runs. A console
      // that refuses keeps its code page; there is nowhere to report that, as
      // the program writes nothing to standard error.
      g_consoleCodePage = GetConsoleOutputCP();
      if (g_consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreConsoleCodePage);
      return;
    }
    // Failing this leaves stdout unbuffered: slower, and the same bytes.
    std::setvbuf(stdout, nullptr, _IOFBF, 64 * 1024);
  }
};

const StdoutSetup g_stdoutSetup;

}  // namespace
