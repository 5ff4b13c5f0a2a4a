// The choice of backend for a run.
#include "backend_choice.h"

#include <cstdlib>
#include <cstring>

#include "backend_registry.h"
#include "error_record.h"

const PmBackend* ChooseBackend(ERRORID* id, std::string* message) {
  PmClaim claim = PmClaim::kNone;
  const PmBackend* claiming = ClaimingPmBackend(&claim);
  if (claim == PmClaim::kOwnSettings) return claiming;
  if (const char* wanted = std::getenv("TEMBRIAL_BACKEND")) {
    if (const PmBackend* named = FindPmBackend(wanted)) return named;
    // The same words in every build, so that a script's message does not depend on the build.
    bool known = std::strcmp(wanted, "x11") == 0 || std::strcmp(wanted, "win32") == 0;
    *id = kErrNoBackend;
    *message = "TEMBRIAL_BACKEND=\"" + std::string(wanted) + "\": " +
               (known ? "that backend is not built into this program" : "no such backend (sim, x11 or win32)");
    return nullptr;
  }
  if (claiming) return claiming;
  *id = kErrNoBackend;
  *message = "no backend is built into this program";
  return nullptr;
}
