// The journal file on POSIX systems: opened O_APPEND, so that the kernel
// places each write whole at the end of the file.
#include "journal_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char kJournalLineEnd[] = "\n";

int OpenJournalFile(const char* path, std::string* reason) {
  struct stat st;
  // Looked at before the open, since opening a FIFO or a device can itself do harm or wait.
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    *reason = "not a regular file";
    return -1;
  }
  // O_NONBLOCK in case the name was replaced by a FIFO since: on a regular file it changes nothing.
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) {
    *reason = std::string("cannot open for appending (") + std::strerror(errno) + ")";
    return -1;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *reason = "not a regular file";
    close(fd);
    return -1;
  }
  return fd;
}

bool JournalFileIs(int fd, const char* path) {
  struct stat journal, other;
  return fstat(fd, &journal) == 0 && stat(path, &other) == 0 && journal.st_dev == other.st_dev &&
         journal.st_ino == other.st_ino;
}

// Only a full disk or a file size limit writes less than asked, and the rest then fails with the reason.
bool AppendToJournalFile(int fd, const std::string& bytes, std::string* reason) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += (std::size_t)n;
    else if (n == 0) {
      *reason = "nothing was written";
      return false;
    } else if (errno != EINTR) {
      *reason = std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool CloseJournalFile(int fd, std::string* reason) {
  if (close(fd) == 0) return true;
  *reason = std::strerror(errno);
  return false;
}
