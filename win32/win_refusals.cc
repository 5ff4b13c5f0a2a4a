// The Win32 backend's refusals that follow from what Win32 is, as
// win_windows.cc raises them: no window can be made system-modal (ending
// system-modality, which no window has, succeeds, so the refusal is kept for
// each window and not for the call with none).
#include "win_capture.h"

#include "win_errors.h"

void Win32KnownRefusals(const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals) {
  for (HWND hwnd : windows) {
    KnownRefusal r;
    r.call = "WinSetSysModalWindow";
    r.hwnd = hwnd;
    r.error = w32::kErrNoSysModal;
    r.message = w32::ErrorMessage(w32::kErrNoSysModal);
    refusals->push_back(r);
  }
}
