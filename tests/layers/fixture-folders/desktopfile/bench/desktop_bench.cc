// A subfolder: the desktop file's headers are its folder's own.
#include "desktop_model.h"
#include "sim_ops.h"
