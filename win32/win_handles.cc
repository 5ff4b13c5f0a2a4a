// PM handles and Win32 windows.
#include "win_handles.h"

#include "win_windows.h"

namespace w32 {

// Converts PM handles to HWNDs and back, exchanging 1 and the desktop window both ways.
HWND Win(std::uint32_t handle) {
  if (handle == kDesktop) return GetDesktopWindow();
  // In a 64-bit build 0x80010002 becomes 0xFFFFFFFF80010002.
  return (HWND)(INT_PTR)(std::int32_t)handle;
}

std::uint32_t Pm(HWND hwnd) {
  if (hwnd && hwnd == GetDesktopWindow()) return kDesktop;
  return (std::uint32_t)(UINT_PTR)hwnd;
}

// 0 and 2 to 5 are turned down without asking Windows.
bool IsWin(std::uint32_t handle) { return handle == kDesktop || (handle > 5 && IsWindow(Win(handle))); }

bool Hung(HWND hwnd) { return IsHungAppWindow(hwnd); }

bool UnderWine() {
  static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

}  // namespace w32
