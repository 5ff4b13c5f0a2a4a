// Enumerations as slots of a list, reused once ended.
#include "window_enumeration.h"

#include "error_record.h"

namespace {

struct Enumeration {
  bool open = false;
  std::vector<HWND> windows;
  std::size_t next = 0;
};

std::vector<Enumeration> g_enums;
// Enumeration handles are this base plus the index, so that no small number is one.
constexpr HENUM kEnumBase = 0x00030001;

Enumeration* Find(HENUM henum) {
  if (henum < kEnumBase || henum - kEnumBase >= g_enums.size() || !g_enums[henum - kEnumBase].open) {
    RecordPmError(kErrInvalidEnum, "Invalid enumeration handle");
    return nullptr;
  }
  return &g_enums[henum - kEnumBase];
}

}  // namespace

HENUM BeginEnumeration(std::vector<HWND> children) {
  Enumeration e;
  e.open = true;
  e.windows = std::move(children);
  for (std::size_t i = 0; i < g_enums.size(); ++i)
    if (!g_enums[i].open) {
      g_enums[i] = std::move(e);
      return kEnumBase + (HENUM)i;
    }
  g_enums.push_back(std::move(e));
  return kEnumBase + (HENUM)(g_enums.size() - 1);
}

HWND NextInEnumeration(HENUM henum) {
  Enumeration* e = Find(henum);
  if (!e || e->next >= e->windows.size()) return 0;
  return e->windows[e->next++];
}

BOOL EndEnumeration(HENUM henum) {
  Enumeration* e = Find(henum);
  if (!e) return FALSE;
  *e = Enumeration();
  return TRUE;
}

void ForgetEnumerations() { g_enums.clear(); }
