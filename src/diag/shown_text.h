// Texts that other programs made (window titles, menu item texts, PM error
// texts) as the report shows them. Any program may put terminal control
// sequences in its window's title; on a terminal they would retitle, clear
// or rewrite the user's screen. So when the report goes to a terminal, every
// control byte of such a text is shown as \xHH (two upper-case hexadecimal
// digits): the C0 bytes 0x00 to 0x1F, DEL 0x7F, and the C1 controls in their
// UTF-8 form (0xC2 then 0x80 to 0x9F), which terminals also obey. A report
// that goes to a pipe or a file keeps every text byte for byte.
#pragma once

#include <cstddef>

// Room for the escaped form of a text of n bytes with its NUL: a byte takes at most four.
#define SHOWN_TEXT_SIZE(n) (4 * (n))

// Writes text into out (outSize bytes, at least 1) with every control byte
// escaped as \xHH, tabs as well unless keepTabs; a form that does not fit
// is cut before the escape or byte that would not fit. Returns out.
char* EscapeControlBytes(const char* text, bool keepTabs, char* out, size_t outSize);

// The form of text to print in the report: text itself when the report goes
// to no terminal, else its escaped form (tabs too) written into out.
const char* ShownText(const char* text, char* out, size_t outSize);
