// The conversions of numeric arguments, for the argument rules and for the
// menu-id list of the menu item removal: read as strtol and strtoul read, but
// a text with anything after the number is refused rather than cut short.
#include "arguments/argument_numbers.h"

#include <cstdint>

#include "diag/diagnostics.h"

// The white space that the standard conversions skip before a number.
static bool IsConversionSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of c as a digit of base (10 or 16), or -1 when it is none.
static int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (base == 16 && c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (base == 16 && c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value;
}

// What a conversion in the manner of strtol/strtoul found: the magnitude (saturated
// at limit), the sign, and where it stopped (the text itself when no digit was taken).
struct ScannedNumber {
  std::uint64_t magnitude;
  bool negative;
  bool overflow;
  const char* end;
};

// Reads white space, one optional sign and digits of base, as the standard conversions do;
// the magnitude never grows past limit + 1, so it cannot overflow 64 bits.
static ScannedNumber ScanNumber(const char* text, int base, std::uint64_t limit) {
  ScannedNumber result = {0, false, false, text};
  const char* p = text;
  while (IsConversionSpace(*p)) ++p;
  if (*p == '+' || *p == '-') {
    result.negative = *p == '-';
    ++p;
  }
  // In base 16 a "0x" before the digits is part of the number, but only when a
  // hexadecimal digit follows it; otherwise the "0" alone is the number.
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2], 16) >= 0) p += 2;
  const char* digits = p;
  for (int d; (d = DigitValue(*p, base)) >= 0; ++p) {
    if (result.overflow) continue;
    result.magnitude = result.magnitude * (std::uint64_t)base + (std::uint64_t)d;
    if (result.magnitude > limit) result.overflow = true;
  }
  // No digit taken: the conversion consumed nothing, not even the blanks or the sign.
  result.end = (p == digits) ? text : p;
  return result;
}

// Converts a size, position or system value; saturates at the 32-bit limits.
LONG ParseDecimalArgument(const char* text) {
  // A negative number may reach 2147483648 in magnitude; the limit lets that through.
  ScannedNumber n = ScanNumber(text, 10, (std::uint64_t)INT32_MAX + 1);
  if (*n.end != 0) {
    char quoted[SYNTAX_QUOTE_MAX + 1];
    ReportSyntaxError(248, "Invalid decimal number of \"%s\" specified", ShortenForReason(text, quoted, sizeof quoted));
  }
  if (n.negative) return n.overflow ? INT32_MIN : (LONG)(-(std::int64_t)n.magnitude);
  if (n.overflow || n.magnitude > (std::uint64_t)INT32_MAX) return INT32_MAX;
  return (LONG)n.magnitude;
}

// Converts a window id, message id, message parameter or menu id.
ULONG ParseUnsignedArgument(const char* text) {
  // Only the first two characters as typed decide the base: " 0x1F" and "-0x1F" are read in base 10.
  bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  ScannedNumber n = hex ? ScanNumber(text + 2, 16, UINT32_MAX) : ScanNumber(text, 10, UINT32_MAX);
  if (*n.end != 0) {
    char quoted[SYNTAX_QUOTE_MAX + 1];
    ReportSyntaxError(247, "Invalid unsigned long value of \"%s\" specified", ShortenForReason(text, quoted, sizeof quoted));
  }
  // Too large saturates whatever the sign; a '-' otherwise negates modulo 2^32.
  if (n.overflow) return UINT32_MAX;
  ULONG value = (ULONG)n.magnitude;
  return n.negative ? (ULONG)(0u - value) : value;
}
