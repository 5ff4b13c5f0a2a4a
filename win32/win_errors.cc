// This backend's errors, recorded in PM's one error record.
#include "win_errors.h"

#include "error_record.h"
#include "journal.h"

namespace w32 {

// Pairs each error number with a constant text and passes both to PM's error record. The text
// lookup records nothing, so start-up and capture code can use it alone. The Fail functions return
// nothing, so callers still return their own failure value.
const char* ErrorMessage(Error error) {
  switch (error) {
    case kErrWin32Call: return "A Win32 call failed";
    case kErrNoSysModal: return "Win32 has no system-modal windows";
    case kErrNoMessage: return "Win32 has no counterpart of this PM message";
    case kErrNoSysValue: return "Win32 has no counterpart of this PM system value";
    case kErrNoHelper: return "The hook library tembrial-hook.dll cannot be loaded from the program's folder";
    case kErrNoAnswer: return "The menu's owner did not answer through the hook library";
    case kErrNotResponding: return "The window's program is not responding";
    case kErrNoForeground: return "Windows refused to bring the window to the foreground";
    case kErrMenuGone: return "The menu no longer exists";
    case kErrNoDesktop: return "No Windows desktop to work on";
    case kErrOtherBitness: return "The menu's owner is a 32-bit program, out of reach of the 64-bit hook library";
  }
  // Reached only by a value outside the enumeration, as each enumerator has its case.
  return "Unknown Win32 backend error";
}

void Fail(Error error) { RecordPmError(error, ErrorMessage(error)); }

// Takes the code as a parameter, so callers must read GetLastError before another call overwrites
// it.
void FailCall(const char* call, std::uint32_t code) {
  RecordPmError(kErrWin32Call, Format("%s failed (Win32 error %lu)", call, (unsigned long)code));
}

// Shares kErrWin32Call with FailCall; only the text tells them apart.
void FailRefused(const char* message) {
  RecordPmError(kErrWin32Call, Format("%s failed: the window refused it", message));
}

void FailInvalidWindow() { RecordInvalidWindow(); }

void FailOutOfRange() { RecordOutOfRange(); }

}  // namespace w32
