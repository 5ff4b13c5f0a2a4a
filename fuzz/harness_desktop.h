// The desktop of one whole-program fuzz run: a fresh file in a directory of the
// run's own, so that a run that saves its desktop never changes another run's
// input, removed again when the program exits.
#pragma once

#include <string>

// Reads all of standard input (the fuzz input of this run).
std::string ReadStandardInput();

// Writes text as the desktop of this run and points PMSIM_DESKTOP at it; the
// file and its directory go away at exit.
void UseDesktopText(const std::string& text);

// Copies the named file of the fuzz desktops directory as the desktop of this run.
void UseDesktopFile(const char* name);

// Leaves the harness without a program run (an input it does not use).
[[noreturn]] void LeaveWithoutRun();
