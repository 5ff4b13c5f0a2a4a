// Enumerations as slots of a list; the handle is a fixed base plus the slot.
#include "window_enumerations.h"

#include <utility>

#include "error_record.h"

namespace {
// Enumeration handles are this base plus the index, so that no small number is one.
constexpr HENUM kEnumBase = 0x00030001;
}  // namespace

HENUM WindowEnumerations::Begin(std::vector<HWND> windows, bool growing) {
  WindowEnumeration e;
  e.open = true;
  e.growing = growing;
  e.windows = std::move(windows);
  // Reuse a closed slot, so that a long run does not grow the list.
  if (handles_ == Handles::kReuseEnded)
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (!slots_[i].open) {
        slots_[i] = std::move(e);
        return kEnumBase + (HENUM)i;
      }
  slots_.push_back(std::move(e));
  return kEnumBase + (HENUM)(slots_.size() - 1);
}

WindowEnumeration* WindowEnumerations::Find(HENUM henum) {
  if (henum < kEnumBase || henum - kEnumBase >= slots_.size() || !slots_[henum - kEnumBase].open) {
    RecordPmError(kErrInvalidEnum, "Invalid enumeration handle");
    return nullptr;
  }
  return &slots_[henum - kEnumBase];
}

HWND WindowEnumerations::Next(HENUM henum) {
  WindowEnumeration* e = Find(henum);
  if (!e || e->next >= e->windows.size()) return 0;
  return e->windows[e->next++];
}

BOOL WindowEnumerations::End(HENUM henum) {
  WindowEnumeration* e = Find(henum);
  if (!e) return FALSE;
  *e = WindowEnumeration();
  return TRUE;
}
