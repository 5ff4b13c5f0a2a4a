// Texts, the message box, the speaker, memory, processes and system values.
#include "win_system.h"

#include <windows.h>

#include "win_errors.h"
#include "win_text.h"

namespace w32 {
namespace {

// PM's message-box style bits and button id.
constexpr std::uint32_t kMbIconHand = 0x0040, kMbSystemModal = 0x1000, kMbidOk = 1;
// PM's system values that Win32 has: the mouse buttons swapped, the double-click time and area.
constexpr std::int32_t kSvSwapButton = 0, kSvDblClkTime = 1, kSvCxDblClk = 2, kSvCyDblClk = 3;

}  // namespace

std::uint32_t ShowMessageBox(const char* text, const char* caption, std::uint32_t style) {
  UINT flags = MB_OK;
  if (style & kMbIconHand) flags |= MB_ICONHAND;
  if (style & kMbSystemModal) flags |= MB_SYSTEMMODAL;
  int pressed = MessageBoxW(nullptr, Wide(text ? text : "").c_str(), Wide(caption ? caption : "").c_str(), flags);
  if (pressed == 0) return FailCall("MessageBoxW", GetLastError()), 0;
  return pressed == IDOK ? kMbidOk : (std::uint32_t)pressed;
}

std::uint32_t Beep(std::uint32_t frequency, std::uint32_t duration) {
  // PM's range of frequencies; anything else is its ERROR_INVALID_FREQUENCY.
  if (frequency < 37 || frequency > 32767) return 395;
  // Without a speaker (or under Wine) Beep fails: the default sound stands in.
  if (!::Beep(frequency, duration) && !MessageBeep(MB_OK)) return 1;
  return 0;
}

void* AllocateBlock(std::size_t size) {
  return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void FreeBlock(void* block) { VirtualFree(block, 0, MEM_RELEASE); }

bool ProcessExists(std::uint32_t pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return false;
  DWORD code = 0;
  bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

bool SetSysValue(std::int32_t index, std::int32_t value) {
  // Changed for this session only: nothing is written to the user's profile.
  switch (index) {
    case kSvSwapButton: SwapMouseButton(value != 0); return true;  // gives the former setting, never fails
    case kSvDblClkTime:
      if (!SetDoubleClickTime((UINT)value)) return FailCall("SetDoubleClickTime", GetLastError()), false;
      return true;
    case kSvCxDblClk:
    case kSvCyDblClk: {
      UINT action = index == kSvCxDblClk ? SPI_SETDOUBLECLKWIDTH : SPI_SETDOUBLECLKHEIGHT;
      if (!SystemParametersInfoW(action, (UINT)value, nullptr, 0))
        return FailCall("SystemParametersInfoW", GetLastError()), false;
      return true;
    }
    default: return Fail(kErrNoSysValue), false;
  }
}

}  // namespace w32
