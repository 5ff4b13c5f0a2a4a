// The refusals of the backend that serves the run, from its table.
#include "known_refusals.h"

#include "backend.h"
#include "served_run.h"

std::vector<KnownRefusal> KnownRefusals(const std::vector<HWND>& windows) {
  std::vector<KnownRefusal> refusals;
  PmRunState* run = nullptr;
  const PmBackend* backend = ServingBackend(&run);
  if (backend && backend->Refusals) backend->Refusals(*run, windows, &refusals);
  return refusals;
}
