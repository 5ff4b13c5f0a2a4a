// Where a captured desktop goes: a desktop file, replaced whole and durably
// as the simulation saves one, or standard output.
#pragma once

#include <string>

// Writes text as the file at path: a new file beside it, synced, renamed over
// it, the folder synced. An existing file keeps its mode, owner and group and
// is replaced only while its lock is held, so that a simulated run on it and
// the capture take turns; new files that killed ones left beside it are then
// removed. A link keeps pointing at the file it named; another user's link in
// a sticky folder that anyone may write is not followed. A file with more
// than one hard link, or that the user could not write in place, is not
// replaced. False with *error set when any step fails; the old file (or
// none) is then left as it was.
bool WriteDesktopFile(const std::string& path, const std::string& text, std::string* error);

// Writes text to standard output; false with *error set when it cannot be written whole.
bool WriteStandardOutput(const std::string& text, std::string* error);
