// Posting and sending PM messages to Win32 windows. A PM message number
// means nothing to a Win32 program, so each is translated to the Win32
// message of the same meaning, with its parameters rearranged:
//
//   PM message            Win32 message        parameters
//   WM_NULL 0x0000        WM_NULL              as given
//   WM_COMMAND 0x0020     WM_COMMAND           command id; accelerator source flagged; no control
//   WM_SYSCOMMAND 0x0021  WM_SYSCOMMAND        PM's SC_ id turned into Win32's
//   WM_TIMER 0x0024       WM_TIMER             timer id
//   WM_CLOSE 0x0029       WM_CLOSE             none
//   WM_MOUSEMOVE 0x0070,  WM_MOUSEMOVE,        position (y turned over: PM counts from the
//   WM_BUTTON1.. 0x0071-  WM_LBUTTON.., PM's   bottom), shift and control keys
//   0x0079                button 2 the right,
//                         button 3 the middle
//   WM_CHAR 0x007A        WM_CHAR              the character; repeat count, scan code,
//                                              Alt and key-up in Win32's bits
//   WM_USER+n 0x1000-     WM_USER+n            as given (WM_USER+n above 0x7FFF lands in
//   0xCBFF                                     WM_APP's range, which ends at 0xBFFF)
//
// WM_SAVEAPPLICATION (0x003E) and WM_QUIT (0x002A) are taken and dropped:
// Win32 has no message that asks a program to save itself, and a quit message
// posted to another program ends its message loop without asking it, which
// kills it in effect; the close that PM's CLOSE asks for is its WM_CLOSE,
// which Win32 programs handle as their close button. Every other PM message
// fails with an error that says that Win32 has no counterpart.
#include "win_messages.h"

#include <windows.h>

#include "menu_owner.h"
#include "sys_commands.h"
#include "win_errors.h"
#include "win_handles.h"
#include "win_windows.h"

namespace w32 {
namespace {

// How a PM message goes to Win32.
struct Translated {
  enum Kind { kDeliver, kDrop, kNone } kind = kNone;
  UINT msg = 0;
  WPARAM w = 0;
  LPARAM l = 0;
};

// PM's key flags in WM_CHAR and the mouse messages.
constexpr std::uint32_t kKcShift = 0x0008, kKcCtrl = 0x0010, kKcAlt = 0x0020, kKcKeyUp = 0x0040,
                        kKcPrevDown = 0x0080;
constexpr std::uint32_t kCmdSrcAccelerator = 3;

// The low and the high 16 bits of a parameter's low 32 bits.
std::uint32_t Low(std::uintptr_t mp) { return (std::uint32_t)(mp & 0xFFFF); }
std::uint32_t High(std::uintptr_t mp) { return (std::uint32_t)(mp >> 16 & 0xFFFF); }

// The Win32 form of PM message msg to window hwnd.
Translated Translate(HWND hwnd, std::uint32_t msg, std::uintptr_t mp1, std::uintptr_t mp2) {
  Translated t;
  t.kind = Translated::kDeliver;
  switch (msg) {
    case 0x0000: t.msg = WM_NULL, t.w = mp1, t.l = (LPARAM)mp2; return t;
    case 0x0020:
      t.msg = WM_COMMAND;
      t.w = Low(mp1) | (Low(mp2) == kCmdSrcAccelerator ? 1u << 16 : 0u);
      return t;
    case 0x0021: t.msg = WM_SYSCOMMAND, t.w = WinSysCommand((std::uint16_t)Low(mp1)); return t;
    case 0x0024: t.msg = WM_TIMER, t.w = Low(mp1); return t;
    case 0x0029: t.msg = WM_CLOSE; return t;
    case 0x002A:
    case 0x003E: t.kind = Translated::kDrop; return t;
    case 0x007A: {
      std::uint32_t fs = Low(mp1), repeat = mp1 >> 16 & 0xFF, scan = mp1 >> 24 & 0xFF;
      std::uint32_t l = (repeat ? repeat : 1) | scan << 16;
      if (fs & kKcAlt) l |= 1u << 29;
      if (fs & (kKcPrevDown | kKcKeyUp)) l |= 1u << 30;
      if (fs & kKcKeyUp) l |= 1u << 31;
      t.msg = WM_CHAR, t.w = Low(mp2), t.l = (LPARAM)l;
      return t;
    }
    default: break;
  }
  if (msg >= 0x0070 && msg <= 0x0079) {
    static const UINT mouse[] = {WM_MOUSEMOVE,   WM_LBUTTONDOWN, WM_LBUTTONUP,   WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                                 WM_RBUTTONUP,   WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP,   WM_MBUTTONDBLCLK};
    static const WPARAM held[] = {0, MK_LBUTTON, 0, MK_LBUTTON, MK_RBUTTON, 0, MK_RBUTTON, MK_MBUTTON, 0, MK_MBUTTON};
    RECT client{};
    GetClientRect(hwnd, &client);
    std::int32_t x = (std::int16_t)Low(mp1), y = client.bottom - 1 - (std::int16_t)High(mp1);
    std::uint32_t keys = High(mp2);
    t.msg = mouse[msg - 0x0070];
    t.w = held[msg - 0x0070] | (keys & kKcShift ? MK_SHIFT : 0) | (keys & kKcCtrl ? MK_CONTROL : 0);
    t.l = (LPARAM)((std::uint32_t)(x & 0xFFFF) | (std::uint32_t)(y & 0xFFFF) << 16);
    return t;
  }
  if (msg >= 0x1000 && msg <= 0xCBFF) {
    t.msg = WM_USER + (msg - 0x1000), t.w = mp1, t.l = (LPARAM)mp2;
    return t;
  }
  t.kind = Translated::kNone;
  return t;
}

}  // namespace

bool Post(MenuOwners& owners, std::uint32_t hwnd, std::uint32_t msg, std::uintptr_t mp1, std::uintptr_t mp2) {
  if (FindMenu(owners, hwnd) || hwnd == kDesktop || !IsWin(hwnd)) return FailInvalidWindow(), false;
  Translated t = Translate(Win(hwnd), msg, mp1, mp2);
  if (t.kind == Translated::kNone) return Fail(kErrNoMessage), false;
  if (t.kind == Translated::kDrop) return true;
  if (!PostMessageW(Win(hwnd), t.msg, t.w, t.l)) return FailCall("PostMessageW", GetLastError()), false;
  return true;
}

std::uintptr_t Send(std::uint32_t hwnd, std::uint32_t msg, std::uintptr_t mp1, std::uintptr_t mp2) {
  if (hwnd == kDesktop || hwnd == kObject || !IsWin(hwnd)) return FailInvalidWindow(), 0;
  Translated t = Translate(Win(hwnd), msg, mp1, mp2);
  if (t.kind == Translated::kNone) return Fail(kErrNoMessage), 0;
  if (t.kind == Translated::kDrop) return 0;
  DWORD_PTR result = 0;
  // A program that does not answer must not hold the run up for ever.
  if (!SendMessageTimeoutW(Win(hwnd), t.msg, t.w, t.l, SMTO_ABORTIFHUNG, 5000, &result))
    return Fail(kErrNotResponding), 0;
  return (std::uintptr_t)result;
}

}  // namespace w32
