// The errors that the Win32 backend records, with their fixed messages: the
// things that Win32 or Wine cannot do as PM does, and Win32 calls that fail.
// Neither windows.h nor PM's declarations are needed to use them.
#pragma once

#include <cstdint>

namespace w32 {

enum Error : std::uint32_t {
  kErrWin32Call = 0x3001,       // a Win32 call failed; the message names it and its error code
  kErrNoSysModal = 0x3002,      // Win32 has no system-modal windows
  kErrNoMessage = 0x3003,       // a PM message without a Win32 counterpart
  kErrNoSysValue = 0x3004,      // a PM system value without a Win32 counterpart
  kErrNoHelper = 0x3005,        // the hook library cannot be loaded or hooked into the menu's owner
  kErrNoAnswer = 0x3006,        // the menu's owner did not answer through the hook library
  kErrNotResponding = 0x3007,   // the window's thread does not handle its messages
  kErrNoForeground = 0x3008,    // Windows refused to bring the window to the foreground
  kErrMenuGone = 0x3009,        // the menu no longer exists
  kErrNoDesktop = 0x300A,       // no desktop to work on: the backend cannot start
  kErrOtherBitness = 0x300B,    // the menu's owner is a 32-bit program
};

// The fixed message of an error of this backend.
const char* ErrorMessage(Error error);
// Records one of this backend's errors with its fixed message.
void Fail(Error error);
// Records the failure of Win32 call `call` with the error code `code` (GetLastError's).
void FailCall(const char* call, std::uint32_t code);
// Records that the window refused what message `message` asked of it (the
// message's result said no, with no error code to give).
void FailRefused(const char* message);
// Records PM's invalid-window error.
void FailInvalidWindow();
// Records PM's parameter-out-of-range error.
void FailOutOfRange();

}  // namespace w32
