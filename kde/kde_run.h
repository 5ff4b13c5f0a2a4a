// One run on KWin: everything that the KDE backend keeps from its Start to
// WinTerminate, handed by the seam to every operation.
#pragma once

#include <memory>

#include "backend.h"
#include "kde_windows.h"
#include "kwin_link.h"
#include "kwin_xwayland.h"
#include "shared_blocks.h"
#include "window_enumerations.h"

struct KdeRun : PmRunState {
  KdeRun() = default;
  KdeRun(const KdeRun&) = delete;
  KdeRun& operator=(const KdeRun&) = delete;
  // Ends the script and closes the connections that are still open (a run
  // that never ended), and frees the blocks.
  ~KdeRun() override;

  // The session bus, KWin and the run's script; held where it stays, as the bus calls back into it.
  std::unique_ptr<KwinLink> link = std::make_unique<KwinLink>();
  // The windows of the script's report.
  KwinDesktop desktop;
  // Whether the maximized states of all windows were asked ahead (at the run's first place query).
  bool askedAhead = false;
  // A handle is never given twice in a run.
  WindowEnumerations enumerations{WindowEnumerations::Handles::kNeverAgain};
  KwinXLink xlink;
  // Plain memory, since no menu owner ever writes into it on KWin.
  SharedBlocks blocks;
  bool queueAlive = false;
};
