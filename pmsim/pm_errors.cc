// PM's error record and the message box. The record that WinGetErrorInfo
// hands out is one allocation laid out as ERRINFO, then the array of 16-bit
// message offsets (one entry), then the zero-ended message.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "journal.h"
#include "pm/pm.h"
#include "sim_state.h"

namespace {

constexpr std::size_t kOffsetArray = sizeof(ERRINFO);
constexpr std::size_t kMessageAt = kOffsetArray + 4;  // one USHORT offset, kept 4-byte aligned
// Offsets are 16 bits, so the message must end within 64 KiB of the record's start.
constexpr std::size_t kMaxMessage = 0xFFFF - kMessageAt - 1;

// The records handed out and not yet freed; survives sessions, as the records do.
std::unordered_set<PERRINFO>& Records() {
  static std::unordered_set<PERRINFO> records;
  return records;
}

}  // namespace

PERRINFO WinGetErrorInfo(HAB hab) {
  // The anchor block is not looked at: the menu operations pass 0 and get the same record.
  SimState& s = Sim();
  PERRINFO info = nullptr;
  // An unusable desktop does not stop anybody from reading why; only a staged fault does.
  bool faulted = !s.broken && PmCallFails("WinGetErrorInfo", 0);
  if (!faulted && s.hasError) {
    std::size_t len = std::min(s.errorMessage.size(), kMaxMessage);
    auto* block = static_cast<unsigned char*>(std::calloc(1, kMessageAt + len + 1));
    if (block) {
      info = reinterpret_cast<PERRINFO>(block);
      info->cbFixedErrInfo = sizeof(ERRINFO);
      info->idError = s.errorId;
      info->cDetailLevel = 1;
      info->offaoffszMsg = kOffsetArray;
      info->offBinaryData = 0;
      USHORT offset = (USHORT)kMessageAt;
      std::memcpy(block + kOffsetArray, &offset, sizeof offset);
      std::memcpy(block + kMessageAt, s.errorMessage.data(), len);
      Records().insert(info);
      s.hasError = false;
    }
  }
  Journal([&] { return Format("WinGetErrorInfo(%s) = %s", JHex(hab).c_str(),
                     info ? Format("{idError=%s}", JHex(info->idError).c_str()).c_str() : "NULL"); });
  return info;
}

BOOL WinFreeErrorInfo(PERRINFO perrinfo) {
  SimState& s = Sim();
  std::string shown = perrinfo && Records().count(perrinfo) ? Format("{idError=%s}", JHex(perrinfo->idError).c_str())
                      : perrinfo                            ? JHex((std::uintptr_t)perrinfo)
                                                            : "NULL";
  BOOL ok = FALSE;
  if (Records().erase(perrinfo)) {
    std::free(perrinfo);
    // A staged failure is reported, but the record is released all the same.
    ok = !s.broken && PmCallFails("WinFreeErrorInfo", 0) ? FALSE : TRUE;
  } else {
    RecordError(kErrOutOfRange, "Parameter out of range");
  }
  Journal([&] { return Format("WinFreeErrorInfo(%s) = %lu", shown.c_str(), (unsigned long)ok); });
  return ok;
}

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle) {
  // The fault's window is the first of parent and owner that is not the desktop.
  HWND window = hwndParent != HWND_DESKTOP ? hwndParent : hwndOwner != HWND_DESKTOP ? hwndOwner : 0;
  // The simulated box is closed at once with its OK button.
  ULONG result = PmCallFails("WinMessageBox", window) ? 0 : MBID_OK;
  Journal([&] { return Format("WinMessageBox(%s, %s, %s, %s, %s, %s) = %s", JHex(hwndParent).c_str(), JHex(hwndOwner).c_str(),
                     JQuote(pszText).c_str(), JQuote(pszCaption).c_str(), JHex(idWindow).c_str(), JHex(flStyle).c_str(),
                     JHex(result).c_str()); });
  return result;
}
