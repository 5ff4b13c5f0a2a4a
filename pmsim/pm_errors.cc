// The simulated message box.
#include "pm/pm.h"
#include "sim_ops.h"
#include "sim_state.h"

ULONG SimMessageBox(SimState&, HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle) {
  (void)pszText;
  (void)pszCaption;
  (void)idWindow;
  (void)flStyle;
  (void)hwndParent;
  (void)hwndOwner;
  // The simulated box is closed at once with its OK button.
  return MBID_OK;
}
