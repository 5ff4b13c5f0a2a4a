// The refusals of the backend that serves the run, from its table.
#include "known_refusals.h"

#include "backend.h"
#include "fault_layer.h"

std::vector<KnownRefusal> KnownRefusals(const std::vector<HWND>& windows) {
  std::vector<KnownRefusal> refusals;
  const PmBackend* backend = StagedBackend();
  if (backend && backend->Refusals) backend->Refusals(windows, &refusals);
  return refusals;
}
