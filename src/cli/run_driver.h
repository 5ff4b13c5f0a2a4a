// The run driver: one run from the start of PM to the exit code.
#pragma once

// Runs the program on its command line; never returns (every run ends in TerminateProgram).
[[noreturn]] void RunProgram(int argc, char** argv);
