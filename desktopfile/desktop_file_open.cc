// The read and lock together, and the lock taken for a save, the same on
// every system: built on the system's own layer (desktop_file.cc, or
// desktop_file_win32.cc on Windows).
#include "desktop_file.h"

#include "desktop_load.h"

// The text of the file as it is under the lock: read again when another run
// saved it between the read and the lock.
bool OpenLockedDesktop(const std::string& path, DesktopFile* file, std::string* text, std::string* error) {
  bool reread = false;
  std::string fresh;
  if (!ReadDesktopFile(path, file, text, error)) return false;
  if (!LockDesktopFile(file, &reread, &fresh, error)) { ReleaseDesktopFile(file); return false; }
  if (reread) text->swap(fresh);
  return true;
}

bool LockForSave(DesktopFile* file, std::string* error) {
  if (file->locked) return true;
  bool reread = false;
  std::string fresh;
  if (!LockDesktopFile(file, &reread, &fresh, error)) return false;
  if (reread) {
    *error = DesktopFileMessage(file->path, "was saved by another run meanwhile; this run's changes were not saved");
    return false;
  }
  return true;
}

bool LoadDesktopFile(const std::string& path, DesktopFile* file, SimDesktop* desk, std::string* error) {
#ifndef _WIN32
  if (StreamDesktopFile(path, file, desk)) return true;
#endif
  std::string text;
  return ReadDesktopFile(path, file, &text, error) && ParseDesktop(text.data(), text.size(), path, desk, error, &text);
}
