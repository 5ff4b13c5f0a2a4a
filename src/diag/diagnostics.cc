// Diagnostics and termination: describes the last PM error in one short text,
// reports a faulty command line (message box, usage text, reason), and ends
// the program, releasing the message queue and the anchor block.
#include "diag/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/process_state.h"
#include "common/text_buffers.h"
#include "common/utf8_cut.h"
#include "diag/report_output.h"
#include "diag/shown_text.h"

const char* const kVersionText = "98.213";

// Line 2 is padded with blanks so that, with the six-character version in place
// of the %s, it is as wide as the 63-character frame lines around it.
const char* const kUsageFormat =
    "[]-----------------------------------------------------------[]\n"
    "| TEMBRIAL.EXE, Version %s                                |\n"
    "[]-----------------------------------------------------------[]\n"
    "\n"
    "CORRECT SYNTAX:\n"
    "\tTEMBRIAL[.EXE] [!]ActionId \"[*]WindowText[*]\" | DESK-TOP | WINDOW-LIST\n"
    "\t               [XposOrLen YposOrLen] [ON|OFF] [\"NewWindowTitle\"]\n"
    "\t               [WindowId|NOFID SpecMsgId SpecIdMp1Val SpecIdMp2Val]\n"
    "\t               [SV_*SysId NewValue] [[0x]MenuItemID ...]\n"
    "\t               [> DebugOutputFile/Device]\n"
    "\n"
    "Valid ActionIds (! means apply to all windows, ie. even owned):\n"
    "\tDUMP[+]  MINIMIZE    MAXIMIZE    SETFOCUS  CLOSE HIDE  SHOW\n"
    "\tREFRESH  size        move        SysModal  flash\n"
    "\tNewTitle SpecifiedId SetSysValue DumpMenu  DumpSysMenu\n"
    "\tRemoveMenu RemoveMenu1 RemoveSysMenu RemoveSysMenu1\n"
    "\n"
    "Note that the 'WindowText' including any wildards may be specified twice\n"
    "seperated by '~', in which case the 2nd window text is a child window of\n"
    "the 1st!  (example \"*Command Ref~Contents\") *** NOT WORKING YET! ***\n"
    "\n"
    "REAL LIFE (tested & used) EXAMPLES:\n"
    "\tTembrial.exe !DUMP * > \\1.tmp & type \\1.tmp\n"
    "\tTembrial.exe SetFocus \"STARTUP.CMD*\"\n"
    "\tTembrial.exe SpecifiedId DESK-TOP NOFID 0x20 0x2c1 0x10002\n"
    "\tTembrial.exe !SpecifiedId \"Corvaline Opt*\" NOFID 0x7a 0x2e011005 0x63\n"
    "\a\n"
    "REASON: ";

// The message text when PM has recorded no error.
static const char kNoErrorText[] = "PM call worked!";
// Smallest buffer that receives a real PM error text.
static const LONG kMinErrorTextSize = 40;
// What a smaller buffer receives: the inverted question mark of code page 850.
static const char kUnknownErrorByte = (char)0xA8;

static const char kBoxCaption[] = "SYNTAX ERROR IN TEMBRIAL.EXE";
// The sentence that follows the reason in the message box.
static const char kBoxSuffix[] = ".\n\nPlease redirect this programs output for more information.\n";
static const char kEllipsis[] = "...";

// True for the characters removed from the end of a PM error text.
static bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first message text of a PM error record.
static const char* FirstErrorMessage(const ERRINFO* info) {
  const char* base = (const char*)info;
  // The offset array is 16-bit and may lie at any byte offset: read it without assuming alignment.
  USHORT firstOffset;
  std::memcpy(&firstOffset, base + info->offaoffszMsg, sizeof firstOffset);
  return base + firstOffset;
}

// Takes the last PM error record (clearing it) and describes it as "(0x....)message".
char* GetPmErrorText(HAB hab, char* buffer, LONG size, ERRORID* errorId) {
  PERRINFO info = WinGetErrorInfo(hab);
  if (size < kMinErrorTextSize) {
    // Only as much of "\xA8" and its zero byte as the buffer holds.
    if (size >= 2) {
      buffer[0] = kUnknownErrorByte;
      buffer[1] = 0;
    } else if (size == 1) {
      buffer[0] = 0;
    }
    if (info != nullptr) WinFreeErrorInfo(info);
    return buffer;
  }
  ERRORID id = info != nullptr ? info->idError : 0;
  const char* message = info != nullptr ? FirstErrorMessage(info) : kNoErrorText;
  int n = std::snprintf(buffer, (size_t)size, "(0x%04lX)", (unsigned long)id);
  // The prefix is at most 12 characters, so it always fits in 40 bytes.
  size_t used = (n > 0) ? (size_t)n : 0;
  size_t room = (size_t)size - 1 - used;
  size_t length = std::strlen(message);
  if (length > room) length = room;
  std::memcpy(buffer + used, message, length);
  buffer[used + length] = 0;
  buffer[size - 1] = 0;
  for (size_t end = used + length; end > 0 && IsTrimmed(buffer[end - 1]); --end) buffer[end - 1] = 0;
  if (info != nullptr) WinFreeErrorInfo(info);
  *errorId = id;
  return buffer;
}

// Takes the last PM error, if any, and drops it.
void DiscardPmError() {
  PERRINFO info = WinGetErrorInfo(g_hab);
  if (info != nullptr) WinFreeErrorInfo(info);
}

// Keeps a quoted word short enough that every reason, and the box text built from it, stays readable.
const char* ShortenForReason(const char* word, char* out, size_t outSize) {
  if (outSize == 0) return out;
  size_t limit = SYNTAX_QUOTE_MAX < outSize - 1 ? SYNTAX_QUOTE_MAX : outSize - 1;
  size_t length = std::strlen(word);
  if (length <= limit) {
    std::memcpy(out, word, length + 1);
    return out;
  }
  size_t dots = sizeof kEllipsis - 1;
  if (limit <= dots) {
    // Too little room to show both ends: the start alone, cut.
    size_t head = Utf8CutBefore(word, length, limit);
    std::memcpy(out, word, head);
    out[head] = 0;
    return out;
  }
  // The start and the end of a word are what a user recognises it by; a
  // character that a cut would split is left out whole.
  size_t head = Utf8CutBefore(word, length, (limit - dots) / 2);
  size_t tailStart = Utf8CutAfter(word, length, length - (limit - dots - (limit - dots) / 2));
  size_t tail = length - tailStart;
  std::memcpy(out, word, head);
  std::memcpy(out + head, kEllipsis, dots);
  std::memcpy(out + head + dots, word + tailStart, tail);
  out[head + dots + tail] = 0;
  return out;
}

// Ends a text that was cut at size - 1 bytes with "...", so that the cut
// shows; the dots replace a character whole.
static void MarkCut(char* text, size_t size) {
  size_t at = Utf8CutBefore(text, size - 1, size - sizeof kEllipsis);
  std::memcpy(text + at, kEllipsis, sizeof kEllipsis);
}

// Builds the message-box text from the reason; a reason too long to leave room
// for the closing sentence is cut with "..." so that the sentence is always shown.
static void FormatBoxText(char* box, size_t boxSize, const char* reason) {
  size_t room = boxSize - sizeof kBoxSuffix;  // bytes of reason that fit with the suffix and the zero
  size_t length = std::strlen(reason);
  if (length > room) {
    size_t kept = Utf8CutBefore(reason, length, room - (sizeof kEllipsis - 1));
    std::memcpy(box, reason, kept);
    std::memcpy(box + kept, kEllipsis, sizeof kEllipsis - 1);
    length = kept + sizeof kEllipsis - 1;
  } else {
    std::memcpy(box, reason, length);
  }
  std::memcpy(box + length, kBoxSuffix, sizeof kBoxSuffix);
}

// The box comes first, so the usage text is printed once the user has closed it.
void ReportSyntaxError(int code, const char* format, ...) {
  char reason[SYNTAX_TEXT_SIZE];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(reason, sizeof reason, format, args);
  va_end(args);
  if (length < 0) reason[0] = 0;
  else if ((size_t)length >= sizeof reason) MarkCut(reason, sizeof reason);
  // Only the presence of the variable counts, also with an empty value.
  if (std::getenv("TEMBRIAL_NO_POPUPS") == nullptr) {
    char box[SYNTAX_TEXT_SIZE];
    FormatBoxText(box, sizeof box, reason);
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, box, kBoxCaption, 1,
                  MB_OK | MB_ICONHAND | MB_SYSTEMMODAL | MB_MOVEABLE);
  }
  std::printf(kUsageFormat, kVersionText);
  std::printf("%s.\n\n", reason);
  TerminateProgram(code);
}

// The one way out of the program: the message queue and the anchor block are
// released once, and the report is written out only after PM has ended, so
// that the desktop is saved whatever happens to the report.
void TerminateProgram(int code) {
  WinDestroyMsgQueue(g_hmq);
  // A failed end means that the desktop or the journal did not keep what the
  // run did: said in the PM-error style, and the run fails whatever it did
  // before. A run that already ends for a PM failure has said so and has
  // changed nothing, so its end is not reported twice.
  if (!WinTerminate(g_hab) && code != EXIT_PLATFORM_FAILED) {
    char errorText[TEXT_BUFFER_SIZE];
    ERRORID errorId = 0;
    GetPmErrorText(g_hab, errorText, sizeof errorText, &errorId);
    char shown[SHOWN_TEXT_SIZE(sizeof errorText)];
    std::printf("WinTerminate() returned %s\n", ShownText(errorText, shown, sizeof shown));
    code = EXIT_PLATFORM_FAILED;
  }
  std::exit(FinishReportOutput(code));
}
