// The menus of a run as PM menu windows, answering PM's menu messages, and
// the set-up of a run, which is the menus'.
#include "win_menus.h"

#include <windows.h>

#include <cstring>

#include "common/utf8_cut.h"
#include "menu_ops.h"
#include "menu_owner.h"
#include "win_errors.h"

namespace w32 {
namespace {

// PM's menu messages.
constexpr std::uint32_t kMmDeleteItem = 0x0181, kMmQueryItem = 0x0182, kMmQueryItemCount = 0x0184,
                        kMmQueryItemText = 0x018B, kMmItemIdFromPosition = 0x0190;
// The most items a PM menu counts (its counts are SHORTs).
constexpr std::uint64_t kMaxCount = 0x7FFF;

// An answer comes from another program, which may say anything: a count
// is kept to what a menu can hold, an id to 16 bits.
std::uintptr_t Count(const Reply& reply) { return (std::uintptr_t)(reply.value < kMaxCount ? reply.value : kMaxCount); }

// The length of the answer's text that goes into a room of `room` bytes
// with the zero (room > 0): never more than the text holds, nor than the
// room, and never a character of several bytes cut in two.
std::size_t TextLength(const Reply& reply, unsigned room) {
  std::size_t n = strnlen(reply.text, kReplyText - 1);
  if (reply.value < n) n = (std::size_t)reply.value;
  return Utf8CutLength(reply.text, n, room - 1);
}

}  // namespace

bool Start(MenuOwners& owners, std::uint32_t* id, std::string* message) {
  if (!GetDesktopWindow()) {
    *id = kErrNoDesktop;
    *message = ErrorMessage(kErrNoDesktop);
    return false;
  }
  DWORD error = 0;
  if (!OpenMenuOwners(owners, &error)) {
    *id = kErrWin32Call;
    *message = "CreateWindowExW failed (Win32 error " + std::to_string(error) + ")";
    return false;
  }
  return true;
}

void Stop(MenuOwners& owners) { CloseMenuOwners(owners); }

bool IsMenuHandle(MenuOwners& owners, std::uint32_t hwnd) { return FindMenu(owners, hwnd) != nullptr; }

std::uintptr_t MenuMessage(MenuOwners& owners, std::uint32_t menu, std::uint32_t msg, std::uintptr_t mp1, void* mp2,
                           const MayWrite& mayWrite) {
  const MenuRef* found = FindMenu(owners, menu);
  if (!found) return 0;
  MenuRef ref = *found;  // registering a sub-menu below may move the registry's entries
  unsigned low = (unsigned)(mp1 & 0xFFFF), high = (unsigned)(mp1 >> 16 & 0xFFFF);
  DWORD pid = 0;
  GetWindowThreadProcessId(ref.owner, &pid);
  Reply reply{};
  switch (msg) {
    case kMmQueryItemCount:
      if (!AskMenu(owners, ref, kOpCount, 0, 0, menu, 0, &reply)) return 0;
      if (!reply.ok) return Fail(kErrMenuGone), 0;
      return Count(reply);
    case kMmItemIdFromPosition:
      if (!AskMenu(owners, ref, kOpIdAt, 0, low, menu, 0, &reply)) return 0xFFFF;
      if (!reply.ok) return FailOutOfRange(), 0xFFFF;
      return (std::uintptr_t)(reply.value & 0xFFFF);
    case kMmQueryItem: {
      if (!AskMenu(owners, ref, kOpItem, high ? kFlagSubMenus : 0, low, menu, 0, &reply) || !reply.ok) return 0;
      MenuItem item{reply.position, reply.style, reply.attribute, reply.id, reply.subMenu, reply.item};
      if (item.subMenu && !MayHandOut(owners, item.subMenu, ref.owner)) item.subMenu = 0;
      // A sub-menu is a menu window of the same owner from now on.
      if (item.subMenu) RegisterMenu(owners, MenuOf(item.subMenu), ref);
      if (!mayWrite(pid, mp2, sizeof item)) return 0;
      std::memcpy(mp2, &item, sizeof item);
      return 1;
    }
    case kMmQueryItemText: {
      if (high == 0 || !AskMenu(owners, ref, kOpText, 0, low, menu, high, &reply) || !reply.ok) return 0;
      std::size_t n = TextLength(reply, high);
      if (!mayWrite(pid, mp2, n + 1)) return 0;
      std::memcpy(mp2, reply.text, n);
      static_cast<char*>(mp2)[n] = '\0';
      return n;
    }
    case kMmDeleteItem:
      if (!AskMenu(owners, ref, kOpDelete, high ? kFlagSubMenus : 0, low, menu, 0, &reply)) return 0;
      return Count(reply);
    default:
      return 0;  // a menu answers other messages with 0, as in PM
  }
}

}  // namespace w32
