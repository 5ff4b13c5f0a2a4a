// The one PM error record of the process.
#include "error_record.h"

namespace {
// This flag alone says whether an error is recorded; an id of 0 is not tested for that.
bool g_hasError = false;
ERRORID g_errorId = 0;
std::string g_errorMessage;
}  // namespace

void RecordPmError(ERRORID id, const std::string& message) {
  g_hasError = true;
  g_errorId = id;
  g_errorMessage = message;
}

void RecordInvalidWindow() { RecordPmError(kErrInvalidWindow, "Invalid window handle"); }

void RecordOutOfRange() { RecordPmError(kErrOutOfRange, "Parameter out of range"); }

void ClearPmError() {
  g_hasError = false;
  g_errorId = 0;
  g_errorMessage.clear();
}

// Leaves the record in place. With no error, *id and *message keep the caller's values; either
// pointer may be null.
bool PeekPmError(ERRORID* id, std::string* message) {
  if (g_hasError) {
    if (id) *id = g_errorId;
    if (message) *message = g_errorMessage;
  }
  return g_hasError;
}
