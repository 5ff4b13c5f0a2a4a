// The window ids of the backend that serves the run, where it keeps some.
#include "known_window_ids.h"

#include <cstring>

#include "backend.h"

std::vector<ULONG> KnownWindowIds(const std::vector<HWND>& windows) {
#ifdef TEMBRIAL_HAVE_WIN32
  const PmBackend* backend = CurrentBackend();
  if (backend && std::strcmp(backend->name, "win32") == 0) return Win32KnownWindowIds(windows);
#endif
  return std::vector<ULONG>(windows.size(), 0);
}
