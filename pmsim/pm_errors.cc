// The simulated message box, and the staged faults of the error calls that
// the seam serves itself.
#include "pm/pm.h"
#include "sim_ops.h"
#include "sim_state.h"

bool SimCallFails(const char* call) { return PmCallFails(call, 0); }

ULONG SimMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle) {
  (void)pszText;
  (void)pszCaption;
  (void)idWindow;
  (void)flStyle;
  // The fault's window is the first of parent and owner that is not the desktop.
  HWND window = hwndParent != HWND_DESKTOP ? hwndParent : hwndOwner != HWND_DESKTOP ? hwndOwner : 0;
  // The simulated box is closed at once with its OK button.
  return PmCallFails("WinMessageBox", window) ? 0 : MBID_OK;
}
