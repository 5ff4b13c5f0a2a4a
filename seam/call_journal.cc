// The journal forms of the PM calls' records and the call line.
#include "call_journal.h"

JournalForm JournalSwp(PSWP swp, BOOL ok) {
  // A null record gets the dash too, even after a successful call, so the fields below are read
  // only when they exist.
  if (!ok || !swp) return {"-"};
  return {Format("{fl=%s, x=%ld, y=%ld, cx=%ld, cy=%ld}", JHex(swp->fl).c_str(), (long)swp->x, (long)swp->y, (long)swp->cx,
                 (long)swp->cy)};
}

// The call's result is ignored: a failed call still shows its rectangle.
JournalForm JournalRect(const RECTL* rect, BOOL) {
  if (!rect) return {"NULL"};
  return {Format("{%ld, %ld, %ld, %ld}", (long)rect->xLeft, (long)rect->yBottom, (long)rect->xRight, (long)rect->yTop)};
}

std::string CallLine(const char* name, std::initializer_list<JournalForm> arguments, const JournalForm& result) {
  std::string line = name;
  line += '(';
  bool first = true;
  for (const JournalForm& a : arguments) {
    // Skipped before the separator is added, so a hidden first argument followed by 5 and 7 gives
    // "(5, 7)".
    if (!a.written) continue;
    if (!first) line += ", ";
    line += a.text;
    first = false;
  }
  line += ") = ";
  line += result.text;
  return line;
}
