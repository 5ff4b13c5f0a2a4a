// PM's system-menu command ids and Win32's, which name the same commands
// under other numbers. A system menu's items, and the command of a posted
// WM_SYSCOMMAND, are shown and given with PM's ids; an id without a partner
// stays as it is.
#pragma once

#include <cstdint>

namespace w32 {

struct SysCommand {
  std::uint16_t pm;
  std::uint16_t win;
};
inline constexpr SysCommand kSysCommands[] = {
    {0x8000, 0xF000},  // size
    {0x8001, 0xF010},  // move
    {0x8002, 0xF020},  // minimize
    {0x8003, 0xF030},  // maximize
    {0x8004, 0xF060},  // close
    {0x8005, 0xF040},  // next window
    {0x8008, 0xF120},  // restore
};

// PM's id of Win32's command id.
inline std::uint16_t PmSysCommand(std::uint16_t win) {
  for (const SysCommand& c : kSysCommands)
    if (c.win == win) return c.pm;
  return win;
}
// Win32's id of PM's command id.
inline std::uint16_t WinSysCommand(std::uint16_t pm) {
  for (const SysCommand& c : kSysCommands)
    if (c.pm == pm) return c.win;
  return pm;
}

}  // namespace w32
