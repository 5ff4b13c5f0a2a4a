// Writing a captured desktop. A capture usually makes a file that does not
// exist yet, which the simulation's save (made for the file a run read) does
// not do; the resolution of links (RealFileOf), the replacement with its
// refusals (ReplaceRegularFile) and the tidying of new files left behind
// (RemoveStaleNewFiles) are the desktop file's own (desktop_file.h), the
// same that the simulation's save uses, so that the two keep the same rules. An existing file is replaced only under
// its lock, which simulated runs take before they save, so that a run on it
// and the capture take turns.
#include "capture_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "desktop_file.h"
#include "desktop_load.h"

namespace {

std::string Why(const std::string& path, const std::string& what) {
  return "Desktop file \"" + path + "\": " + what + " (" + std::strerror(errno) + ")";
}

// The mode of a new file: what the user's umask leaves of rw-rw-rw-.
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The file that will be replaced: the one that path resolves to, so that a
// link stays a link. When it exists it is locked (*lockFd) and *old describes it.
struct Target {
  std::string real;
  bool exists = false;
  struct stat old {};
  int lockFd = -1;
};

// Finds and locks the file to replace; false with *error when it is not a
// regular file or cannot be examined or locked.
bool PrepareTarget(const std::string& path, Target* t, std::string* error) {
  for (;;) {
    std::string refused;
    if (!RealFileOf(path, &t->real, &refused)) {
      *error = errno == EACCES && !refused.empty() ? "Desktop file \"" + path + "\": " + RefusedLinkReason(refused)
                                                   : Why(path, "cannot examine");
      return false;
    }
    if (stat(t->real.c_str(), &t->old) < 0) {
      if (errno != ENOENT) { *error = Why(path, "cannot examine"); return false; }
      t->exists = false;
      return true;
    }
    t->exists = true;
    // A device or a folder is never replaced by a desktop file.
    if (!S_ISREG(t->old.st_mode)) { errno = EINVAL; *error = "Desktop file \"" + path + "\": not a regular file"; return false; }
    int fd;
    struct stat held;
    LockTurn turn = LockFileAt(t->real, &fd, &held);
    if (turn == LockTurn::kHeld) {
      t->old = held;
      t->lockFd = fd;
      return true;
    }
    if (turn == LockTurn::kMoved) continue;
    if (turn == LockTurn::kOpenFailed && errno == EACCES) return true;  // a file no simulated run can open is held by none
    if (turn == LockTurn::kOpenFailed && errno == ENOENT) continue;     // gone meanwhile: look again
    *error = Why(path, turn == LockTurn::kOpenFailed ? "cannot open"
                       : turn == LockTurn::kLockFailed ? "cannot lock" : "cannot examine");
    return false;
  }
}

}  // namespace

bool WriteDesktopFile(const std::string& path, const std::string& text, std::string* error) {
  if (text.size() > kMaxDesktopBytes) {
    *error = "Desktop file \"" + path + "\": the desktop takes " + std::to_string(text.size()) +
             " bytes, more than the " + std::to_string(kMaxDesktopBytes) + " a desktop file may have";
    return false;
  }
  Target t;
  if (!PrepareTarget(path, &t, error)) return false;
  // New files that killed saves or captures left beside it go; those of
  // ones still at work are locked and stay.
  RemoveStaleNewFiles(t.real, t.lockFd >= 0);
  ReplaceResult done;
  bool ok = ReplaceRegularFile(t.real, t.exists ? &t.old : nullptr, NewFileMode(), text, &done);
  if (t.lockFd >= 0) close(t.lockFd);  // closing the descriptor releases the lock
  if (ok) return true;
  errno = done.err;
  const std::string& tmp = done.tmp;
  switch (done.fault) {
    case ReplaceFault::kNone:        // not when it failed
    case ReplaceFault::kNotRegular:  // told by PrepareTarget
      *error = "Desktop file \"" + path + "\": not a regular file";
      break;
    case ReplaceFault::kHardLinks:
      *error = "Desktop file \"" + path + "\": has " + std::to_string((unsigned long long)t.old.st_nlink) +
               " hard links, and a new file would split them: not saved";
      break;
    case ReplaceFault::kReadOnly: *error = "Desktop file \"" + path + "\": " + NotWritableReason(t.old); break;
    case ReplaceFault::kCreate: *error = Why(path, "cannot create a new file next to it"); break;
    case ReplaceFault::kWrite: *error = Why(path, "cannot write the new file " + tmp); break;
    case ReplaceFault::kExamine: *error = Why(path, "cannot examine the new file " + tmp); break;
    case ReplaceFault::kOwner: *error = Why(path, "cannot give the new file the old one's owner and group"); break;
    case ReplaceFault::kMode: *error = Why(path, "cannot give the new file its mode"); break;
    case ReplaceFault::kSync: *error = Why(path, "cannot sync the new file " + tmp); break;
    case ReplaceFault::kClose: *error = Why(path, "cannot close the new file " + tmp); break;
    case ReplaceFault::kRename: *error = Why(path, "cannot rename the new file over it"); break;
    case ReplaceFault::kFolderSync: *error = Why(path, "written, but its folder cannot be synced"); break;
  }
  return false;
}

bool WriteStandardOutput(const std::string& text, std::string* error) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    *error = std::string("standard output: cannot write (") + std::strerror(errno) + ")";
    return false;
  }
  return true;
}
