// The window of the direct menu check: a frame of this process, whose menus
// the Win32 backend reaches with the ordinary menu calls, as it reaches every
// program's menus on Windows.
#include "direct_menus_window.h"

#include <windows.h>

std::uint32_t MakeDirectFrame() {
  HMENU recent = CreatePopupMenu();
  AppendMenuW(recent, MF_STRING, 111, L"One");
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 101, L"&Open\tCtrl+O");
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_POPUP, (UINT_PTR)recent, L"&Recent");
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_POPUP, (UINT_PTR)file, L"&File");
  AppendMenuW(bar, MF_STRING, 201, L"&Help && more");
  HWND frame = CreateWindowExW(0, L"STATIC", L"Direct", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, bar,
                               GetModuleHandleW(nullptr), nullptr);
  return (std::uint32_t)(UINT_PTR)frame;
}

bool SystemMenuHasClose(std::uint32_t frame) {
  HMENU sys = GetSystemMenu((HWND)(INT_PTR)(std::int32_t)frame, FALSE);
  return GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) != (UINT)-1;
}
