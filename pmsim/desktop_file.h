// The desktop file on disk: read under an exclusive lock that lasts for the
// whole run, and replaced atomically, so that runs against one file take
// turns and a crash never leaves half a file.
#pragma once

#include <string>

// A desktop file held locked for the run.
struct DesktopFile {
  int fd = -1;  // holds the lock
  std::string path;
  unsigned mode = 0644;  // kept for the replacement
};

// Opens path, locks it, makes sure the locked file is still the one at path
// (another run may have replaced it meanwhile) and reads it; false with
// *error set (the file untouched, nothing created) when any of this fails.
bool OpenLockedDesktop(const std::string& path, DesktopFile* file, std::string* text, std::string* error);

// Writes text to a new file next to the old one, syncs it, gives it the old
// file's mode and renames it over the old one, then syncs the directory. The
// old file stays as it was when any step fails. The lock is kept.
bool ReplaceDesktopFile(DesktopFile* file, const std::string& text, std::string* error);

// Releases the lock and closes the file.
void ReleaseDesktopFile(DesktopFile* file);
