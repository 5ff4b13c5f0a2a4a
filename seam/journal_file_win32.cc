// The journal file on Windows, opened with append access only: Windows then
// places each write whole at the end of the file, even when several runs
// write to one journal at the same time.
#include "journal.h"

#include "error_record.h"
#include "path_text.h"
#include "win32_file.h"
#include "win32_text.h"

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
  unsigned long ignored;
  WinCloseFile(g_journalFd, &ignored);  // the fault is told already, and a second one adds nothing
  g_journalFd = -1;
  RecordPmError(kErrDesktopFile, g_journalFault);
}
}  // namespace

bool OpenJournal(const char* path, std::string* error) {
  CloseJournal();
  g_journalPath = path;
  g_journalFault.clear();
  unsigned long code = 0;
  // Looked at before the open, as everywhere: a folder, pipe or device is refused by name.
  int existing = WinOpenFile(path, WinOpen::kQueryOnly, &code);
  if (existing >= 0) {
    WinFileFacts facts;
    bool regular = WinFileFactsOf(existing, &facts, &code) && facts.onDisk && !facts.directory;
    WinCloseFile(existing, &code);
    if (!regular) {
      *error = JournalMessage("not a regular file");
      return false;
    }
  }
  g_journalFd = WinOpenFile(path, WinOpen::kAppend, &code);
  if (g_journalFd < 0) {
    *error = JournalMessage("cannot open for appending (" + SystemErrorText(code) + ")");
    return false;
  }
  // The name may have been given to something else since it was looked at.
  WinFileFacts facts;
  if (!WinFileFactsOf(g_journalFd, &facts, &code) || !facts.onDisk || facts.directory) {
    *error = JournalMessage("not a regular file");
    CloseJournal();
    return false;
  }
  return true;
}

bool JournalIsFile(const char* path) {
  if (g_journalFd < 0) return false;
  unsigned long code = 0;
  int other = WinOpenFile(path, WinOpen::kQueryOnly, &code);
  if (other < 0) return false;
  WinFileFacts journal, file;
  bool same = WinFileFactsOf(g_journalFd, &journal, &code) && WinFileFactsOf(other, &file, &code) && journal.onDisk &&
              file.onDisk && journal.volume == file.volume && journal.index == file.index;
  WinCloseFile(other, &code);
  return same;
}

bool CloseJournal(std::string* error) {
  unsigned long code = 0;
  if (g_journalFd >= 0 && !WinCloseFile(g_journalFd, &code) && g_journalFault.empty())
    g_journalFault = JournalMessage("cannot write (" + SystemErrorText(code) + ")");
  g_journalFd = -1;
  if (g_journalFault.empty()) return true;
  if (error) *error = g_journalFault;
  g_journalFault.clear();
  return false;
}

bool JournalOpen() { return g_journalFd >= 0; }

void JournalLine(const std::string& line) {
  if (g_journalFd < 0) return;
  // The file is written as bytes, so the line gets the host's line end here,
  // CR LF, as the report's lines get it from the C runtime's stream.
  std::string whole = line + "\r\n";
  unsigned long code = 0;
  // One write: with append access Windows places the whole line at the end at once.
  if (!WinAppend(g_journalFd, whole.data(), whole.size(), &code)) FailJournal(SystemErrorText(code));
}
