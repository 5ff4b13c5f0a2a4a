// The exit guard behind -Wl,--wrap=exit; see exit_guard.h.
#include "exit_guard.h"

#include <cstdio>
#include <cstdlib>

ExitGuard g_exitGuard;

extern "C" [[noreturn]] void __real_exit(int code);

// Every exit() of the harness's program comes here instead of going to the C library.
extern "C" [[noreturn]] void __wrap_exit(int code) {
  if (g_exitGuard.armed) {
    g_exitGuard.armed = false;
    g_exitGuard.code = code;
    std::longjmp(g_exitGuard.target, 1);
  }
  if (g_exitGuard.checkCodes && !IsProgramExitCode(code)) {
    std::fprintf(stderr, "exit guard: exit code %d is not one of the program's\n", code);
    std::abort();
  }
  __real_exit(code);
}

// The program's exit codes: success, nothing found, failed action, menu statuses,
// PM failures and the syntax errors.
bool IsProgramExitCode(int code) {
  switch (code) {
    case 0: case 1: case 100: case 198: case 199: case 200:
      return true;
    default:
      return code >= 246 && code <= 254;
  }
}

// Arms the guard, runs fn, disarms; the setjmp frame is this function's, which
// stays alive for the whole call of fn.
bool CallCatchingExit(void (*fn)(void*), void* context, int* code) {
  if (setjmp(g_exitGuard.target) != 0) {
    *code = g_exitGuard.code;
    return true;
  }
  g_exitGuard.armed = true;
  fn(context);
  g_exitGuard.armed = false;
  return false;
}
