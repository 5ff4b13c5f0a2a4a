// The process-wide state that more than one subsystem reads: none of it is set
// before the run driver starts PM and resolves the action word.
#include "common/process_state.h"

HAB g_hab = NULLHANDLE;
HMQ g_hmq = NULLHANDLE;

bool g_allWindows = false;
