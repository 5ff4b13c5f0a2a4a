// Writing a captured desktop. The replacement itself is the simulation's
// (ReplaceDesktopFile), so that a captured file is saved exactly as a
// simulated run saves its desktop; what is added here is what a file that
// may not exist yet needs: its mode, and the lock when it does exist.
#include "capture_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "desktop_file.h"

namespace {

std::string Why(const std::string& path, const std::string& what) {
  return "Desktop file \"" + path + "\": " + what + " (" + std::strerror(errno) + ")";
}

// The mode of a new file: what the user's umask leaves of rw-rw-rw-.
unsigned NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~(unsigned)mask;
}

// Takes the lock of the file at path as a simulated run takes it, and makes
// sure the locked file is still the one at path. Sets file->fd (or leaves it
// -1 when the file cannot be opened for the lock: a file the simulation
// cannot open is a file no simulated run holds) and file->mode.
bool LockExisting(const std::string& path, DesktopFile* file, std::string* error) {
  for (;;) {
    // O_NONBLOCK: the path may have become a FIFO since it was examined.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      struct stat st;
      if (errno == ENOENT) { file->mode = NewFileMode(); return true; }  // gone meanwhile: a new file
      if (errno == EACCES && stat(path.c_str(), &st) == 0) { file->mode = st.st_mode & 07777; return true; }
      *error = Why(path, "cannot open");
      return false;
    }
    int rc;
    do rc = flock(fd, LOCK_EX);
    while (rc < 0 && errno == EINTR);
    struct stat held, now;
    if (rc < 0 || fstat(fd, &held) < 0) {
      *error = Why(path, rc < 0 ? "cannot lock" : "cannot examine");
      close(fd);
      return false;
    }
    if (!S_ISREG(held.st_mode)) {
      close(fd);
      *error = "Desktop file \"" + path + "\": not a regular file";
      return false;
    }
    // A run that held the lock before may have renamed a new file over the path.
    if (stat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
      file->fd = fd;
      file->mode = held.st_mode & 07777;
      return true;
    }
    close(fd);
  }
}

}  // namespace

bool WriteDesktopFile(const std::string& path, const std::string& text, std::string* error) {
  DesktopFile file;
  file.path = path;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    // A device or a folder is never replaced by a desktop file.
    if (!S_ISREG(st.st_mode)) { *error = "Desktop file \"" + path + "\": not a regular file"; return false; }
    if (!LockExisting(path, &file, error)) return false;
  } else if (errno == ENOENT) {
    file.mode = NewFileMode();
  } else {
    *error = Why(path, "cannot examine");
    return false;
  }
  bool ok = ReplaceDesktopFile(&file, text, error);
  ReleaseDesktopFile(&file);
  return ok;
}

bool WriteStandardOutput(const std::string& text, std::string* error) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    *error = std::string("standard output: cannot write (") + std::strerror(errno) + ")";
    return false;
  }
  return true;
}
