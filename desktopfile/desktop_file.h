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

struct SimDesktop;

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

// ReadDesktopFile followed by ParseDesktop into *desk, without the lock:
// where the system allows, a file is read through a small buffer that the
// parse follows (the whole text is read only for a file that it gives up
// on, whose fault it names). The same desktop, file and messages as the two.
bool LoadDesktopFile(const std::string& path, DesktopFile* file, SimDesktop* desk, std::string* error);

// ReadDesktopFile followed by LockDesktopFile: the file read and held.
bool OpenLockedDesktop(const std::string& path, DesktopFile* file, std::string* text, std::string* error);

// At the save of a run that changed the desktop without the lock: takes it,
// and refuses the save (false, *error set) when another run saved meanwhile.
bool LockForSave(DesktopFile* file, std::string* error);

// A message about the desktop file at path, with its reason, in the form of
// the system's file layer.
std::string DesktopFileMessage(const std::string& path, const std::string& reason);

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

#ifndef _WIN32
#include <sys/stat.h>

// The replacement of a regular file that both the simulation's save and
// tembrial-capture make (POSIX): what each keeps is the same, and only the
// words of their messages differ.

// The file that path names, links followed to the end (at most 40) the way
// the kernel's path walk follows them, one part at a time, so that a link to
// a file not made yet leads to where that file will be. A link that the
// kernel's fs.protected_symlinks rule forbids the user to follow (one in a
// sticky folder that anyone may write, owned neither by the user nor by the
// folder's owner) is refused whether or not that rule is on, and whether or
// not it leads anywhere: false with errno EACCES and *refusedLink naming it.
// A folder that cannot be resolved (a missing one) leaves the rest of the
// path as it is, for the new file there to report. False with errno set
// (ELOOP) when the links go on too long.
bool RealFileOf(const std::string& path, std::string* real, std::string* refusedLink);

// The read of ReadDesktopFile with ParseDesktopPieces, through a small
// buffer: true with *file and *desk as LoadDesktopFile leaves them; false,
// with nothing held and no message, whenever the read or the parse stops
// short (the caller then reads the whole text, which names the fault).
bool StreamDesktopFile(const std::string& path, DesktopFile* file, SimDesktop* desk);

// How a turn at the lock of a file went (LockFileAt).
enum class LockTurn {
  kHeld,      // locked, and the path still names the file locked
  kMoved,     // a run that held the lock before renamed its new file over the path: try again
  kOpenFailed,
  kLockFailed,
  kExamineFailed,
};

// Opens the file real and waits for its lock, which simulated runs and
// captures hold while they change it. kHeld: *fd holds the lock (closing it
// lets it go) and *held describes the file. Any other turn leaves nothing
// open, with errno that of the call that failed.
LockTurn LockFileAt(const std::string& real, int* fd, struct stat* held);

// Removes "<real>.tembrial-new-XXXXXX" files that a save or a capture killed
// while it wrote left beside real; names of the user's own lack the mark, and
// the new file of a save or capture still at work is locked and kept.
// holdsLock: the caller holds real's lock, under which no new file is written.
void RemoveStaleNewFiles(const std::string& real, bool holdsLock);

// The reasons that the save and a capture give, in their own messages, for
// a link that RealFileOf refused and for a file that ReplaceRefusal found
// read-only (st describes it).
std::string RefusedLinkReason(const std::string& link);
std::string NotWritableReason(const struct stat& st);

// Where a replacement stopped: the step that failed, with its errno.
enum class ReplaceFault {
  kNone,
  kNotRegular,  // the old file is a folder, device, FIFO or socket
  kHardLinks,   // the old file has more than one name, which a new file would split
  kReadOnly,    // the user could not write the old file in place
  kCreate,      // the new file beside it
  kWrite,
  kExamine,     // the new file
  kOwner,       // the old file's owner and group
  kMode,
  kSync,
  kClose,
  kRename,
  kFolderSync,  // the new file is in place, but the rename may not last a crash
};
struct ReplaceResult {
  ReplaceFault fault = ReplaceFault::kNone;
  int err = 0;      // errno of the failed call
  std::string tmp;  // the new file's name
};

// Whether the file real, described by old, may be replaced: kNone,
// kNotRegular, kHardLinks, or kReadOnly when the user could not write it in
// place (for root, whom permission bits do not stop: it has no write bit).
ReplaceFault ReplaceRefusal(const std::string& real, const struct stat& old);

// Replaces the file real (as RealFileOf names it; old describes it, or is
// null when there is none yet) by one holding text, never leaving less than
// the old file or the new one: a new file "<real>.tembrial-new-XXXXXX" beside
// it is written, given the old file's owner, group and mode (newMode when
// there was none), synced, renamed over real, and the folder is synced.
// Refuses an old file that ReplaceRefusal refuses. The caller holds whatever
// lock guards real. False with *result saying where it stopped; the old file
// (or none) is then as it was, and the new file is removed.
bool ReplaceRegularFile(const std::string& real, const struct stat* old, mode_t newMode, const std::string& text,
                        ReplaceResult* result);
#endif
