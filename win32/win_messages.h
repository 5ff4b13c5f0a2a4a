// PM messages posted and sent to Win32 windows, translated to the Win32
// messages of the same meaning (the table is in win_messages.cc).
#pragma once

#include <cstdint>

namespace w32 {

struct MenuOwners;

// Posts PM message msg, translated to its Win32 counterpart.
bool Post(MenuOwners& owners, std::uint32_t hwnd, std::uint32_t msg, std::uintptr_t mp1, std::uintptr_t mp2);
// Sends PM message msg to a window that is not a menu, translated; its answer.
std::uintptr_t Send(std::uint32_t hwnd, std::uint32_t msg, std::uintptr_t mp1, std::uintptr_t mp2);

}  // namespace w32
