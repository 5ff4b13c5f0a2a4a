// Reaches into the simulation by bare name and by a relative path; its own
// headers, the desktop file's and the seam's are left alone.
#include "capture_output.h"
#include "shared.h"

#include <cstdio>

#include "../pmsim/sim_ops.h"
#include "desktop_model.h"
#include "error_record.h"
#include "pm/pm.h"
#include "sim_state.h"
