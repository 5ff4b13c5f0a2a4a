// What the journal file needs of the system: open a regular file for
// appending, tell whether it is a given file, append one line whole, close.
// The POSIX form is journal_system.cc, the Windows form journal_system_win32.cc;
// journal_file.cc keeps the journal's state and rules on top of them.
#pragma once

#include <cstddef>
#include <string>

// The line end of the journal's lines: the host's, as in the report.
extern const char kJournalLineEnd[];

// Opens path for appending (made when missing) when it is a regular file,
// looked at before the open and again after it; the descriptor, or -1 with
// *reason: "not a regular file" or "cannot open for appending (<why>)".
int OpenJournalFile(const char* path, std::string* reason);
// Whether the open journal fd is the file at path (the same file on its disk).
bool JournalFileIs(int fd, const char* path);
// Appends the bytes in one write, so that lines of runs writing at the same
// time never mix; false with the system's reason when any of it failed.
bool AppendToJournalFile(int fd, const std::string& bytes, std::string* reason);
// Closes fd; false with the system's reason when the close failed.
bool CloseJournalFile(int fd, std::string* reason);
