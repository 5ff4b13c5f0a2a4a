// The desktop file on disk. It is read without waiting on anyone; a run
// takes the file's exclusive lock only when it first changes the desktop,
// re-reading the file if another run saved it meanwhile, and keeps the lock
// until its own save. The save writes a complete new file next to the one
// the path resolves to and renames it over that file, so that a crash never
// leaves half a file and a link is never replaced by a plain file.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

// What the bytes of a desktop file were when they were read, so that a later
// look can tell whether someone else has replaced, edited or deleted it.
struct DesktopIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtimeNs = 0;
  std::uint64_t sum = 0;  // checksum of the bytes
};

// A desktop file of one run: the bytes the run's desktop came from, and the
// lock once the run has changed something.
struct DesktopFile {
  int fd = -1;  // the file that was read; holds the lock when locked
  bool locked = false;
  std::string path;  // as the user named it: for messages
  std::string real;  // the file the path resolves to: the save replaces this one
  DesktopIdentity read;
  // Set when the file changed under the run into something that cannot be
  // loaded: no change may be made or saved any more, and this says why.
  std::string unusable;
};

// Opens path without blocking (a FIFO or device never hangs the run), refuses
// anything but a regular file within the size limit, and reads it without
// taking the lock; false with *error set (nothing created or changed).
bool ReadDesktopFile(const std::string& path, DesktopFile* file, std::string* text, std::string* error);

// Takes the exclusive lock before the run's first change (waiting for a run
// that holds it). When the file is no longer the one read (another run saved
// it meanwhile), reads the current one into *text and sets *reread: the
// caller loads it before it applies the change. False with *error set when
// the file can no longer be opened, locked or read.
bool LockDesktopFile(DesktopFile* file, bool* reread, std::string* text, std::string* error);

// ReadDesktopFile followed by LockDesktopFile: the file read and held.
bool OpenLockedDesktop(const std::string& path, DesktopFile* file, std::string* text, std::string* error);

// Saves text over the file the run read, under the lock (taken now if the
// run has not taken it). Refuses, leaving the file as it is, when the file
// at the path is no longer the one read (someone else's change is kept),
// when it has more than one hard link, when the user could not write it in
// place, when text is larger than a desktop file may be, or when the new
// file cannot get the old one's owner and group. Removes the new files that
// killed runs left behind. The lock is kept.
bool ReplaceDesktopFile(DesktopFile* file, const std::string& text, std::string* error);

// Releases the lock and closes the file.
void ReleaseDesktopFile(DesktopFile* file);
