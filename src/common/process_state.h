// The process-wide state that more than one subsystem reads. The run driver
// obtains the anchor block and the message queue when it starts PM, every
// subsystem asks for the PM error text with the anchor block, and
// TerminateProgram releases both; the action word sets the all-windows flag
// and the owner rule reads it. They are kept here, below every subsystem that
// uses them, so that none of those has to reach up to the front end.
#pragma once

#include "pm/pm.h"

// The anchor block and the message queue, held from the start of PM to TerminateProgram.
extern HAB g_hab;
extern HMQ g_hmq;

// The all-windows flag: set by a leading '!' on the action word; owned windows then qualify too.
extern bool g_allWindows;
