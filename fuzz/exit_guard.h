// The exit guard: the program ends every run through exit(); the harnesses are
// linked with -Wl,--wrap=exit so that every such call reaches __wrap_exit here.
//
// - In-process harnesses arm the guard around one call; exit(code) then leaves
//   through longjmp back to the harness with the code, instead of ending the
//   fuzzer. Only the program's plain C-style functions lie between the setjmp
//   and the exit, so no destructor is skipped.
// - Whole-program harnesses turn on the exit-code check: a code that is not in
//   the program's table of exit codes aborts, so the fuzzer counts it as a crash.
// Unarmed, exit() goes on to the real exit (libFuzzer's own exits among them).
#pragma once

#include <csetjmp>

struct ExitGuard {
  std::jmp_buf target;   // where an armed exit() returns to
  volatile bool armed;   // set by the harness around the call it guards
  volatile int code;     // the code of the caught exit()
  bool checkCodes;       // abort on an exit code outside the program's table
};

// The one guard of the process.
extern ExitGuard g_exitGuard;

// True when code is one of the exit codes with which the program may end.
bool IsProgramExitCode(int code);

// Calls fn with the guard armed; true when fn ended in exit() (its code in *code),
// false when it returned.
bool CallCatchingExit(void (*fn)(void*), void* context, int* code);
