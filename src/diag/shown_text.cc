// Escaping another program's text for a report that a terminal shows.
#include "diag/shown_text.h"

#include "diag/report_output.h"

// Whether the byte at p (with the one after it) is a control byte to escape,
// and how many bytes it takes: 0 for an ordinary byte.
static size_t ControlLength(const unsigned char* p, bool keepTabs) {
  if (*p == '\t') return keepTabs ? 0 : 1;
  if (*p < 0x20 || *p == 0x7F) return 1;
  if (*p == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F) return 2;
  return 0;
}

char* EscapeControlBytes(const char* text, bool keepTabs, char* out, size_t outSize) {
  static const char kDigits[] = "0123456789ABCDEF";
  const unsigned char* p = (const unsigned char*)text;
  size_t used = 0;
  const size_t last = outSize - 1;  // room for the NUL is always kept
  while (*p != 0) {
    size_t control = ControlLength(p, keepTabs);
    if (control == 0) {
      if (used == last) break;
      out[used++] = (char)*p++;
      continue;
    }
    if (last - used < 4 * control) break;
    for (size_t i = 0; i < control; i++, p++) {
      out[used++] = '\\';
      out[used++] = 'x';
      out[used++] = kDigits[*p >> 4];
      out[used++] = kDigits[*p & 0x0F];
    }
  }
  out[used] = '\0';
  return out;
}

const char* ShownText(const char* text, char* out, size_t outSize) {
  return ReportToTerminal() ? EscapeControlBytes(text, false, out, outSize) : text;
}
