// Reaches up into capture and the simulation, written with angle brackets and blanks.
#include "desktop_model.h"
#  include <pmsim/sim_state.h>
#include "capture_output.h"
