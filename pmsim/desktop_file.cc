// Locking and atomic replacement of the desktop file.
#include "desktop_file.h"

#include <cerrno>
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

// Writes all of len bytes, retrying short writes.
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

}  // namespace

bool OpenLockedDesktop(const std::string& path, DesktopFile* file, std::string* text, std::string* error) {
  ReleaseDesktopFile(file);
  int fd;
  struct stat held;
  for (;;) {
    // O_RDONLY: a lock does not need write access, and nothing may be created.
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) { *error = Why(path, "cannot open"); return false; }
    int rc;
    do rc = flock(fd, LOCK_EX);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) { *error = Why(path, "cannot lock"); close(fd); return false; }
    struct stat now;
    if (fstat(fd, &held) < 0) { *error = Why(path, "cannot examine"); close(fd); return false; }
    // A run that held the lock before may have renamed a new file over the
    // path; then this lock guards a file that nobody reads any more.
    if (stat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) break;
    close(fd);
  }
  if (!S_ISREG(held.st_mode)) {
    errno = EINVAL;
    *error = "Desktop file \"" + path + "\": not a regular file";
    close(fd);
    return false;
  }
  if ((unsigned long long)held.st_size > kMaxDesktopBytes) {
    *error = "Desktop file \"" + path + "\": " + std::to_string((unsigned long long)held.st_size) +
             " bytes, more than the " + std::to_string(kMaxDesktopBytes) + " a desktop file may have";
    close(fd);
    return false;
  }
  text->assign((std::size_t)held.st_size, '\0');
  std::size_t got = 0;
  while (got < text->size()) {
    ssize_t n = read(fd, text->data() + got, text->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) { *error = Why(path, "cannot read"); close(fd); return false; }
    if (n == 0) break;  // the file shrank while being read: take what is there
    got += (std::size_t)n;
  }
  text->resize(got);
  file->fd = fd;
  file->path = path;
  file->mode = held.st_mode & 07777;
  return true;
}

bool ReplaceDesktopFile(DesktopFile* file, const std::string& text, std::string* error) {
  const std::string& path = file->path;
  // The mode as it is now: it may have been changed while the run held the file.
  struct stat held;
  if (file->fd >= 0 && fstat(file->fd, &held) == 0) file->mode = held.st_mode & 07777;
  std::string tmp = path + ".new-XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) { *error = Why(path, "cannot create a new file next to it"); return false; }
  bool ok = WriteAll(fd, text.data(), text.size());
  if (!ok) *error = Why(path, "cannot write the new file " + tmp);
  if (ok && fsync(fd) < 0) { ok = false; *error = Why(path, "cannot sync the new file " + tmp); }
  if (ok && fchmod(fd, file->mode) < 0) { ok = false; *error = Why(path, "cannot give the new file the old mode"); }
  if (close(fd) < 0 && ok) { ok = false; *error = Why(path, "cannot close the new file " + tmp); }
  if (ok && rename(tmp.c_str(), path.c_str()) < 0) { ok = false; *error = Why(path, "cannot rename the new file over it"); }
  if (!ok) {
    int saved = errno;
    unlink(tmp.c_str());
    errno = saved;
    return false;
  }
  // The rename is only durable once the directory that holds it is synced.
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

void ReleaseDesktopFile(DesktopFile* file) {
  if (file->fd >= 0) close(file->fd);  // closing the descriptor releases the lock
  file->fd = -1;
}
