// The journal file: each PM call's line appended whole at the end, even when
// several runs write to one journal at the same time. A journal that cannot
// be written is a PM error of the run, so that no run reports success with
// a journal that lacks its calls.
#include "journal.h"

#include "error_record.h"
#include "journal_system.h"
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
  std::string ignored;
  CloseJournalFile(g_journalFd, &ignored);  // the fault is told already, and a second one adds nothing
  g_journalFd = -1;
  RecordPmError(kErrDesktopFile, g_journalFault);
}
}  // namespace

bool OpenJournal(const char* path, std::string* error) {
  CloseJournal();
  g_journalPath = path;
  g_journalFault.clear();
  std::string reason;
  g_journalFd = OpenJournalFile(path, &reason);
  if (g_journalFd < 0) {
    *error = JournalMessage(reason);
    return false;
  }
  return true;
}

bool JournalIsFile(const char* path) { return g_journalFd >= 0 && JournalFileIs(g_journalFd, path); }

bool CloseJournal(std::string* error) {
  std::string reason;
  if (g_journalFd >= 0 && !CloseJournalFile(g_journalFd, &reason) && g_journalFault.empty())
    g_journalFault = JournalMessage("cannot write (" + reason + ")");
  g_journalFd = -1;
  if (g_journalFault.empty()) return true;
  if (error) *error = g_journalFault;
  g_journalFault.clear();
  return false;
}

bool JournalOpen() { return g_journalFd >= 0; }

void JournalLine(const std::string& line) {
  if (g_journalFd < 0) return;
  std::string reason;
  if (!AppendToJournalFile(g_journalFd, line + kJournalLineEnd, &reason)) FailJournal(reason);
}
