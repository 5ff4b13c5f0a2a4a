// Writing a captured desktop. A capture usually makes a file that does not
// exist yet, which the simulation's save (made for the file a run read) does
// not do, so the replacement is done here in the same way: a complete new
// file beside the one the path resolves to, given the old file's mode,
// owner and group, synced, renamed over it, and the folder synced; an existing
// file is replaced only under its lock, which simulated runs take before they
// save, so that a run on it and the capture take turns.
#include "capture_output.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Writes all of len bytes, going on after short writes.
bool WriteAll(int fd, const char* data, std::size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    len -= (std::size_t)n;
  }
  return true;
}

// The file that will be replaced: the one that path resolves to, so that a
// link stays a link. When it exists it is locked (*lockFd) and *old describes it.
struct Target {
  std::string real;
  bool exists = false;
  struct stat old {};
  int lockFd = -1;
};

// The file that path names, links followed to the end: the folder resolved
// by realpath, its last part by readlink, so that a link to a file not made
// yet leads to where that file will be. A folder that cannot be resolved (a
// missing one) leaves the path as it is, for the new file there to report.
// False with errno ELOOP when the links go on too long.
bool FileNamedBy(const std::string& path, std::string* real) {
  std::string at = path;
  for (int links = 0; links <= 40; ++links) {
    std::size_t slash = at.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : at.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? at : at.substr(slash + 1);
    char* resolved = realpath(folder.c_str(), nullptr);
    if (!resolved) { *real = at; return true; }
    std::string dir = resolved;
    std::free(resolved);
    if (name.empty() || name == "." || name == "..") {  // a folder: told as such later
      *real = at;
      return true;
    }
    std::string full = (dir == "/" ? "" : dir) + "/" + name;
    char target[PATH_MAX];
    ssize_t n = readlink(full.c_str(), target, sizeof target);
    if (n < 0) {  // no link: the file itself, or none yet
      *real = full;
      return true;
    }
    if ((std::size_t)n == sizeof target) { errno = ENAMETOOLONG; return false; }
    std::string next(target, (std::size_t)n);
    at = next[0] == '/' ? next : dir + "/" + next;
  }
  errno = ELOOP;
  return false;
}

// Finds and locks the file to replace; false with *error when it is not a
// regular file or cannot be examined or locked.
bool PrepareTarget(const std::string& path, Target* t, std::string* error) {
  for (;;) {
    if (!FileNamedBy(path, &t->real)) { *error = Why(path, "cannot examine"); return false; }
    if (stat(t->real.c_str(), &t->old) < 0) {
      if (errno != ENOENT) { *error = Why(path, "cannot examine"); return false; }
      t->exists = false;
      return true;
    }
    t->exists = true;
    // A device or a folder is never replaced by a desktop file.
    if (!S_ISREG(t->old.st_mode)) { errno = EINVAL; *error = "Desktop file \"" + path + "\": not a regular file"; return false; }
    // O_NONBLOCK: the path may have become a FIFO since it was examined.
    int fd = open(t->real.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) return true;  // a file no simulated run can open is held by none
    if (fd < 0) {
      if (errno == ENOENT) continue;  // gone meanwhile: look again
      *error = Why(path, "cannot open");
      return false;
    }
    int rc;
    do rc = flock(fd, LOCK_EX);
    while (rc < 0 && errno == EINTR);
    struct stat held;
    if (rc < 0 || fstat(fd, &held) < 0) {
      *error = Why(path, rc < 0 ? "cannot lock" : "cannot examine");
      close(fd);
      return false;
    }
    // A run that held the lock before may have renamed its new file over the
    // path: then this lock guards a file that nobody reads any more.
    struct stat now;
    if (stat(t->real.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
      t->old = held;
      t->lockFd = fd;
      return true;
    }
    close(fd);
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
  // A new file renamed over one name would split it from the others.
  if (t.exists && t.old.st_nlink > 1) {
    *error = "Desktop file \"" + path + "\": has " + std::to_string((unsigned long long)t.old.st_nlink) +
             " hard links, and a new file would split them: not saved";
    if (t.lockFd >= 0) close(t.lockFd);
    return false;
  }
  std::string tmp = t.real + ".new-XXXXXX";
  int fd = mkstemp(tmp.data());
  bool ok = fd >= 0;
  if (!ok) *error = Why(path, "cannot create a new file next to it");
  if (ok && !WriteAll(fd, text.data(), text.size())) { ok = false; *error = Why(path, "cannot write the new file " + tmp); }
  if (ok && t.exists && (t.old.st_uid != geteuid() || t.old.st_gid != getegid()) &&
      fchown(fd, t.old.st_uid, t.old.st_gid) < 0) {
    ok = false;
    *error = Why(path, "cannot give the new file the old one's owner and group");
  }
  if (ok && fchmod(fd, t.exists ? (t.old.st_mode & 07777) : NewFileMode()) < 0) {
    ok = false;
    *error = Why(path, "cannot give the new file its mode");
  }
  // Synced once it has its owner and mode, so that a crash after the rename
  // never leaves it with the new file's own.
  if (ok && fsync(fd) < 0) { ok = false; *error = Why(path, "cannot sync the new file " + tmp); }
  if (fd >= 0 && close(fd) < 0 && ok) { ok = false; *error = Why(path, "cannot close the new file " + tmp); }
  if (ok && rename(tmp.c_str(), t.real.c_str()) < 0) { ok = false; *error = Why(path, "cannot rename the new file over it"); }
  if (!ok && fd >= 0) unlink(tmp.c_str());
  if (ok) {
    // The rename is durable only once the folder that holds it is synced.
    std::size_t slash = t.real.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : t.real.substr(0, slash == 0 ? 1 : slash);
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0 || fsync(dfd) < 0) { ok = false; *error = Why(path, "written, but its folder cannot be synced"); }
    if (dfd >= 0) close(dfd);
  }
  if (t.lockFd >= 0) close(t.lockFd);  // closing the descriptor releases the lock
  return ok;
}

bool WriteStandardOutput(const std::string& text, std::string* error) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    *error = std::string("standard output: cannot write (") + std::strerror(errno) + ")";
    return false;
  }
  return true;
}
