// The window ids of the backend that serves the run, from its table.
#include "known_window_ids.h"

#include "backend.h"
#include "served_run.h"

std::vector<ULONG> KnownWindowIds(const std::vector<HWND>& windows) {
  std::vector<ULONG> ids;
  PmRunState* run = nullptr;
  const PmBackend* backend = ServingBackend(&run);
  if (backend && backend->WindowIds) backend->WindowIds(*run, windows, &ids);
  ids.resize(windows.size(), 0);  // a backend that told fewer knows no more
  return ids;
}
