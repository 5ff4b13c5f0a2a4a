// The PM operations as the KDE backend serves them, gathered into its table
// by kde_backend.cc. Each has the meaning and signature of pm.h; what each
// does through KWin's scripting is said above its definition.
#pragma once

#include <string>

#include "kde_run.h"
#include "pm/pm.h"

// Takes the windows' report of the run's script as the run's desktop; false with the reason.
bool KdeTakeReport(KdeRun& run, const std::string& report, std::string* reason);

// KdeInitialize ... KdeBeep: one function for each operation of
// pm_operations.def, with the run and its PM signature: the run's start and end, its
// queue and its memory in kde_backend.cc, the rest in kde_ops.cc.
#define PM_OPERATION(prefix, name, type, shown, refusal, window, message, ...) \
  type Kde##name(KdeRun& run, PM_PARAMETERS(__VA_ARGS__));
#include "pm/pm_operations.def"
