// How the journal writes a PM call: its arguments, each in the form that
// pm_operations.def gives it, and its result, as "WinName(a, b) = r".
// Every function takes the argument and the call's result, which the forms
// of what the call wrote back (TextOut, Swp) need.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "journal.h"
#include "pm/pm.h"

// One argument's journal form; an argument that is not written has none.
struct JournalForm {
  std::string text;
  bool written = true;
};

// A handle, id, flag or address: 0x%08lX.
inline JournalForm JournalHex(std::uint64_t value, auto) { return {JHex(value)}; }
inline JournalForm JournalHex(const void* value, auto) { return {JHex((std::uintptr_t)value)}; }
// A number in decimal.
inline JournalForm JournalDec(LONG value, auto) { return {Format("%ld", (long)value)}; }
inline JournalForm JournalDec(ULONG value, auto) { return {Format("%lu", (unsigned long)value)}; }
// A truth value: 1 or 0.
inline JournalForm JournalBool(BOOL value, auto) { return {value ? "1" : "0"}; }
// A text, quoted; NULL for none.
inline JournalForm JournalText(PCSZ text, auto) { return {JQuote(text)}; }
// The text that the call copied into the buffer: as many bytes as it returns.
inline JournalForm JournalTextOut(PCH buffer, LONG copied) {
  return {JQuote(buffer && copied > 0 ? buffer : "", copied > 0 ? (std::size_t)copied : 0)};
}
// The position record that the call filled, or - when it failed.
JournalForm JournalSwp(PSWP swp, BOOL ok);
// The number that the call wrote through the pointer (0 for none).
inline JournalForm JournalOut(const ULONG* value, auto) { return {Format("%lu", (unsigned long)(value ? *value : 0))}; }
// A rectangle as {xLeft, yBottom, xRight, yTop}, or NULL.
JournalForm JournalRect(const RECTL* rect, BOOL);
// Not written.
inline JournalForm JournalHidden(const void*, auto) { return {"", false}; }

// The journal line of a call: "name(arguments) = result".
std::string CallLine(const char* name, std::initializer_list<JournalForm> arguments, const JournalForm& result);
