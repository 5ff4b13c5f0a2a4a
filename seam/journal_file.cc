// The journal file, opened O_APPEND so that each line lands whole at the end
// even when several runs write to one journal at the same time.
#include "journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "error_record.h"
#include "path_text.h"

namespace {
int g_journalFd = -1;
std::string g_journalPath;
// Why the journal ended early; empty while every line has been written.
std::string g_journalFault;

// The message of a journal that cannot be used, naming the file.
std::string JournalMessage(const std::string& what) { return FileMessage("Journal file ", g_journalPath, ": " + what); }

// Ends the journal after a failed write: its file no longer holds every call,
// which the run must not report as success.
void FailJournal(const std::string& reason) {
  g_journalFault = JournalMessage("cannot write (" + reason + ")");
  close(g_journalFd);
  g_journalFd = -1;
  RecordPmError(kErrDesktopFile, g_journalFault);
}
}  // namespace

bool OpenJournal(const char* path, std::string* error) {
  CloseJournal();
  g_journalPath = path;
  g_journalFault.clear();
  struct stat st;
  // Looked at before the open, since opening a FIFO or a device can itself do harm or wait.
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    *error = JournalMessage("not a regular file");
    return false;
  }
  // O_NONBLOCK in case the name was replaced by a FIFO since: on a regular file it changes nothing.
  g_journalFd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (g_journalFd < 0) {
    *error = JournalMessage(std::string("cannot open for appending (") + std::strerror(errno) + ")");
    return false;
  }
  if (fstat(g_journalFd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = JournalMessage("not a regular file");
    CloseJournal();
    return false;
  }
  return true;
}

bool JournalIsFile(const char* path) {
  struct stat journal, other;
  return g_journalFd >= 0 && fstat(g_journalFd, &journal) == 0 && stat(path, &other) == 0 &&
         journal.st_dev == other.st_dev && journal.st_ino == other.st_ino;
}

bool CloseJournal(std::string* error) {
  if (g_journalFd >= 0 && close(g_journalFd) != 0 && g_journalFault.empty())
    g_journalFault = JournalMessage(std::string("cannot write (") + std::strerror(errno) + ")");
  g_journalFd = -1;
  if (g_journalFault.empty()) return true;
  if (error) *error = g_journalFault;
  g_journalFault.clear();
  return false;
}

bool JournalOpen() { return g_journalFd >= 0; }

void JournalLine(const std::string& line) {
  if (g_journalFd < 0) return;
  std::string whole = line + "\n";
  // One write: with O_APPEND the kernel places the whole line at the end at once.
  // Only a full disk or a file size limit writes less, and the rest then fails with the reason.
  std::size_t done = 0;
  while (done < whole.size()) {
    ssize_t n = write(g_journalFd, whole.data() + done, whole.size() - done);
    if (n > 0) done += (std::size_t)n;
    else if (n == 0) return FailJournal("nothing was written");
    else if (errno != EINTR) return FailJournal(std::strerror(errno));
  }
}
