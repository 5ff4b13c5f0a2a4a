// Diagnostics and termination: the PM error text, the syntax-error report
// with the usage text, and the one way the program ends.
#pragma once

#include "common/printf_format.h"
#include "pm/pm.h"

// Size of the reason text and of the message-box text of a syntax error.
#define SYNTAX_TEXT_SIZE 200

// Version shown in the usage text.
extern const char* const kVersionText;
// The usage text: a printf format whose only conversion is one %s, for the version.
extern const char* const kUsageFormat;

// Writes the last PM error as "(0x%04lX)" and its first message into buffer (size bytes), trimmed;
// stores the error id (0 when none: "PM call worked!") and releases the record; returns buffer.
// A buffer below 40 bytes receives only the byte 0xA8, and *errorId is left alone.
char* GetPmErrorText(HAB hab, char* buffer, LONG size, ERRORID* errorId);

// Drops the last PM error, if one is recorded, so that a later check sees only
// the error of its own call. Used where a failed query is an answer (a window
// that has gone is passed over) and must not be blamed on the next call.
void DiscardPmError();

// Shortens a command-line word for quoting in a syntax-error reason: at most
// SYNTAX_QUOTE_MAX bytes, long words keep their start and end around "...". Returns out.
#define SYNTAX_QUOTE_MAX 64
const char* ShortenForReason(const char* word, char* out, size_t outSize);

// Shows the reason in a message box (unless TEMBRIAL_NO_POPUPS is present), prints the usage
// text and "%s.\n\n" with the reason, and ends the program with code. Does not return.
[[noreturn]] void ReportSyntaxError(int code, const char* format, ...)
    __attribute__((format(TEMBRIAL_PRINTF_FORMAT, 2, 3)));

// Destroys the message queue, ends the anchor block, writes out the report and ends the
// process with code; with 200 instead when PM failed to end (said on standard output,
// unless code is already 200) or the report was lost.
[[noreturn]] void TerminateProgram(int code);
