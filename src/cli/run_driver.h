// The run driver: one run from the start of PM to the exit code.
#pragma once

#include "pm/pm.h"

// Size of the target pattern, the title buffer and the PM error text buffer.
#define TEXT_BUFFER_SIZE 300

// The anchor block and the message queue, held from the start of PM to TerminateProgram.
extern HAB g_hab;
extern HMQ g_hmq;

// Runs the program on its command line; never returns (every run ends in TerminateProgram).
[[noreturn]] void RunProgram(int argc, char** argv);
