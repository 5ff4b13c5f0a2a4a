// The journal: one line per PM and control-program call, whichever backend
// serves the run, appended to the file that PMSIM_JOURNAL names, in the
// formats that scripts and tests rely on. The file is journal_file.cc (over
// journal_system.h, the system's part), the formats journal.cc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/printf_format.h"

// Opens path for appending (creating it). Only a regular file will do: the
// open never waits (a FIFO without a reader would hold the run forever), and
// anything else is refused. False with *error set when it cannot be used.
bool OpenJournal(const char* path, std::string* error);
// Whether path names the open journal's file (same device and inode, also
// through a link): appending the journal to it would ruin that file.
bool JournalIsFile(const char* path);
// Closes the journal; later lines go nowhere. False, with *error set, when
// a line of this journal could not be written or the close failed.
bool CloseJournal(std::string* error = nullptr);
// Appends line and a line feed with a single write, so that runs sharing a
// journal never interleave within a line. Does nothing when no journal is open.
// A line that cannot be written whole ends the journal: PM records the error
// (the run's next check reports it) and CloseJournal reports it again.
void JournalLine(const std::string& line);
// Whether a journal is open (formatting can be skipped otherwise).
bool JournalOpen();
// Appends the line that make() builds, building it only when a journal is
// open: most runs have no journal, and formatting every call's line was the
// larger part of a run's work.
template <typename Make>
void Journal(Make make) {
  if (JournalOpen()) JournalLine(make());
}

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(TEMBRIAL_PRINTF_FORMAT, 1, 2)));
// A handle, id, flag or address: 0x%08lX.
std::string JHex(std::uint64_t value);
// A text in double quotes with the journal's escapes; NULL for a null pointer.
std::string JQuote(const char* text);
// The first len bytes of text, quoted the same way.
std::string JQuote(const char* text, std::size_t len);
