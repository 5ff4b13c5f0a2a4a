// The refusals of the backend that serves the run, from the backend's own
// list where it keeps one.
#include "known_refusals.h"

#include <cstring>

#include "backend.h"

std::vector<KnownRefusal> KnownRefusals(const std::vector<HWND>& windows) {
  std::vector<KnownRefusal> refusals;
  const PmBackend* backend = CurrentBackend();
  if (!backend) return refusals;
#ifdef TEMBRIAL_HAVE_X11
  if (std::strcmp(backend->name, "x11") == 0) X11KnownRefusals(windows, &refusals);
#endif
#ifdef TEMBRIAL_HAVE_WIN32
  if (std::strcmp(backend->name, "win32") == 0) Win32KnownRefusals(windows, &refusals);
#endif
  (void)windows;
  return refusals;
}
