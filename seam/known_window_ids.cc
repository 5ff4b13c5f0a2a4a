// The window ids of the backend that serves the run, from its table.
#include "known_window_ids.h"

#include "backend.h"
#include "fault_layer.h"

std::vector<ULONG> KnownWindowIds(const std::vector<HWND>& windows) {
  std::vector<ULONG> ids;
  const PmBackend* backend = StagedBackend();
  if (backend && backend->WindowIds) backend->WindowIds(windows, &ids);
  ids.resize(windows.size(), 0);  // a backend that told fewer knows no more
  return ids;
}
