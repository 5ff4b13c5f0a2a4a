// Fuzz target: the conversions of numeric arguments, the action lookup, the
// argument rules of every action and the shortening of quoted words, on texts
// of any bytes and length. Syntax errors end in exit(); the exit guard brings
// them back here with their code, which must be the one the rule names.
//
// Input: byte 0 picks an action row for the argument rules; the rest, split at
// NUL bytes, is the argument vector from argument 3 on; its first piece is also
// the text of the single-text conversions.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "arguments/argument_numbers.h"
#include "cli/action_table.h"
#include "common/process_state.h"
#include "diag/diagnostics.h"
#include "exit_guard.h"

namespace {

// Reports a disagreement with the argument rules and stops the fuzzer on it.
[[noreturn]] void Fail(const char* what, const char* text) {
  std::fprintf(stderr, "fuzz_arguments: %s for \"", what);
  for (const char* p = text; *p; ++p) std::fprintf(stderr, "\\x%02X", (unsigned char)*p);
  std::fprintf(stderr, "\"\n");
  std::abort();
}

bool IsArgumentSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// The decimal rule: strtol with base 10 (long is 64 bits here), then saturated
// to 32 bits; faulty unless the conversion stopped at the end of the text.
bool ExpectedDecimal(const char* text, LONG* value) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end != '\0') return false;
  *value = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (LONG)v;
  return true;
}

// The unsigned rule, as a 32-bit strtoul would read it: "0x" prefix picks base 16,
// white space and one sign skipped, a further 0x skipped before a hex digit,
// '-' negates modulo 2^32, too large gives 0xFFFFFFFF.
bool ExpectedUnsigned(const char* text, ULONG* value) {
  const char* start = text;
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    start = text + 2;
    base = 16;
  }
  const char* p = start;
  while (IsArgumentSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) p += 2;
  const char* digits = p;
  std::uint64_t magnitude = 0;
  bool tooLarge = false;
  for (; DigitValue(*p) < base; ++p) {
    magnitude = magnitude * base + DigitValue(*p);
    if (magnitude > 0xFFFFFFFFu) {
      tooLarge = true;
      magnitude = 0xFFFFFFFFu;  // keeps the sum from overflowing on long inputs
    }
  }
  const char* end = p == digits ? start : p;  // nothing converted: strtoul leaves end at its start
  if (*end != '\0') return false;
  ULONG m = (ULONG)magnitude;
  *value = tooLarge ? 0xFFFFFFFFu : negative ? (ULONG)(0u - m) : m;
  return true;
}

// Calls fn as the program would: with PM started on the sample desktop, since
// a syntax error ends PM on its way out (and a failed end of PM is an exit of
// its own). PM is ended here when fn returns.
bool CallWithPm(void (*fn)(void*), void* context, int* code) {
  g_hab = WinInitialize(0);
  g_hmq = WinCreateMsgQueue(g_hab, 0);
  bool exited = CallCatchingExit(fn, context, code);
  if (!exited) {
    WinDestroyMsgQueue(g_hmq);
    WinTerminate(g_hab);
  } else if (!std::freopen("/dev/null", "w", stdout)) {
    // The program's way out closed standard output; glibc keeps the standard
    // streams' own records, so the stream can be opened again for the next call.
    std::abort();
  }
  return exited;
}

struct ConversionCall {
  const char* text;
  bool isUnsigned;
  ULONG result;
};

void RunConversion(void* context) {
  ConversionCall* call = static_cast<ConversionCall*>(context);
  call->result = call->isUnsigned ? ParseUnsignedArgument(call->text)
                                  : (ULONG)ParseDecimalArgument(call->text);
}

// Converts text both ways and checks each result, or syntax error, against the rule.
void CheckConversions(const char* text) {
  for (bool isUnsigned : {false, true}) {
    ConversionCall call{text, isUnsigned, 0};
    int code = 0;
    bool exited = CallWithPm(RunConversion, &call, &code);
    if (isUnsigned) {
      ULONG expected = 0;
      bool valid = ExpectedUnsigned(text, &expected);
      if (exited && (valid || code != 247)) Fail("ParseUnsignedArgument refused a valid text or exit code is not 247", text);
      if (!exited && (!valid || call.result != expected)) Fail("ParseUnsignedArgument gave a wrong value", text);
    } else {
      LONG expected = 0;
      bool valid = ExpectedDecimal(text, &expected);
      if (exited && (valid || code != 248)) Fail("ParseDecimalArgument refused a valid text or exit code is not 248", text);
      if (!exited && (!valid || (LONG)call.result != expected)) Fail("ParseDecimalArgument gave a wrong value", text);
    }
  }
}

// Shortens text into buffers of a few sizes; each must stay within its size and
// the quote limit, and a word that fits must come back whole.
void CheckShortening(const char* text) {
  size_t length = std::strlen(text);
  for (size_t size : {(size_t)1, (size_t)8, (size_t)SYNTAX_QUOTE_MAX, (size_t)SYNTAX_QUOTE_MAX + 1, (size_t)200}) {
    char* out = static_cast<char*>(std::malloc(size));  // exact size, so ASan sees any overrun
    const char* shortened = ShortenForReason(text, out, size);
    size_t limit = size - 1 < SYNTAX_QUOTE_MAX ? size - 1 : SYNTAX_QUOTE_MAX;
    if (shortened == nullptr || std::strlen(shortened) > limit) Fail("ShortenForReason exceeded its limit", text);
    if (size > SYNTAX_QUOTE_MAX && length <= SYNTAX_QUOTE_MAX && std::strcmp(shortened, text) != 0)
      Fail("ShortenForReason changed a word that fits", text);
    std::free(out);
  }
}

struct ArgumentsCall {
  LONG actionId;
  int argc;
  char** argv;
  ActionSettings settings;
};

void RunArgumentRules(void* context) {
  ArgumentsCall* call = static_cast<ArgumentsCall*>(context);
  CheckActionArguments(call->actionId, call->argc, call->argv, &call->settings);
}

// The codes that the argument rules of an action may end with.
bool IsArgumentRuleCode(LONG actionId, int code) {
  switch (actionId) {
    case ACTION_FLASH: case ACTION_SYSMODAL: case ACTION_NEWTITLE:
      return code == 252;
    case ACTION_SIZE: case ACTION_MOVE: case ACTION_SETSYSVALUE:
      return code == 253 || code == 248;
    case ACTION_SPECIFIEDID:
      return code == 251 || code == 247;
    case ACTION_REMOVEMENU1: case ACTION_REMOVESYSMENU1:
      return false;
    default:
      return code == 250;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Syntax errors print the usage text and may show the message box; neither matters here.
  setenv("TEMBRIAL_NO_POPUPS", "", 1);
  unsetenv("PMSIM_DESKTOP");
  unsetenv("PMSIM_JOURNAL");
  unsetenv("DISPLAY");
  setenv("TEMBRIAL_BACKEND", "sim", 1);
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The pieces are exact-size heap copies, so that reading past a text shows.
  std::vector<char*> pieces;
  const char* rest = reinterpret_cast<const char*>(data + 1);
  const char* end = reinterpret_cast<const char*>(data + size);
  for (const char* p = rest;; ++p) {
    if (p == end || *p == '\0') {
      char* piece = static_cast<char*>(std::malloc(p - rest + 1));
      std::memcpy(piece, rest, p - rest);
      piece[p - rest] = '\0';
      pieces.push_back(piece);
      if (p == end) break;
      rest = p + 1;
    }
  }
  const char* text = pieces[0];

  CheckConversions(text);
  CheckShortening(text);
  LONG found = FindAction(text, kActionTable);
  if (found < 0 && found != FIND_ACTION_EMPTY && found != FIND_ACTION_NOT_FOUND) Fail("FindAction gave an unknown result", text);
  if ((found == FIND_ACTION_EMPTY) != (*text == '\0')) Fail("FindAction and the empty word", text);

  // The argument rules of one action row, over argument 0 to 2 and the pieces.
  int rows = 0;
  while (kActionTable[rows].name) ++rows;
  LONG actionId = kActionTable[data[0] % rows].actionId;
  std::vector<char*> argv;
  static char program[] = "TEMBRIAL", action[] = "ACTION", pattern[] = "*";
  argv.push_back(program);
  argv.push_back(action);
  argv.push_back(pattern);
  // One input piece less than is given leaves room for the count tests' short side.
  for (size_t i = data[0] & 0x80 ? 1 : 0; i < pieces.size(); ++i) argv.push_back(pieces[i]);
  argv.push_back(nullptr);
  ArgumentsCall call{actionId, (int)argv.size() - 1, argv.data(), {}};
  int code = 0;
  if (CallWithPm(RunArgumentRules, &call, &code) && !IsArgumentRuleCode(actionId, code)) {
    std::fprintf(stderr, "fuzz_arguments: action 0x%04X ended with code %d\n", (unsigned)actionId, code);
    std::abort();
  }
  g_allWindows = false;

  for (char* piece : pieces) std::free(piece);
  return 0;
}
