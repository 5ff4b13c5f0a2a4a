// The window ids that the Win32 backend keeps, for a capture.
#include "win_capture.h"
#include "win_child_ids.h"

void Win32KnownWindowIds(w32::MenuOwners& owners, const std::vector<HWND>& windows, std::vector<ULONG>* ids) {
  ids->reserve(windows.size());
  for (HWND hwnd : windows) ids->push_back(w32::ChildId(owners, (std::uint32_t)hwnd));
}
