// The journal file on Windows, opened with append access only: Windows then
// places each write whole at the end of the file.
#include "journal_system.h"

#include "win32_file.h"
#include "win32_text.h"

// The file is written as bytes, so the line gets the host's line end here,
// CR LF, as the report's lines get it from the C runtime's stream.
const char kJournalLineEnd[] = "\r\n";

namespace {
// Whether the open file fd is a file on a disk, not a folder, pipe or device.
bool IsRegular(int fd) {
  WinFileFacts facts;
  unsigned long code = 0;
  return WinFileFactsOf(fd, &facts, &code) && facts.onDisk && !facts.directory;
}
}  // namespace

int OpenJournalFile(const char* path, std::string* reason) {
  unsigned long code = 0;
  // Looked at before the open, as everywhere: a folder, pipe or device is refused by name.
  int existing = WinOpenFile(path, WinOpen::kQueryOnly, &code);
  if (existing >= 0) {
    bool regular = IsRegular(existing);
    WinCloseFile(existing, &code);
    if (!regular) {
      *reason = "not a regular file";
      return -1;
    }
  }
  int fd = WinOpenFile(path, WinOpen::kAppend, &code);
  if (fd < 0) {
    *reason = "cannot open for appending (" + SystemErrorText(code) + ")";
    return -1;
  }
  // The name may have been given to something else since it was looked at.
  if (!IsRegular(fd)) {
    *reason = "not a regular file";
    WinCloseFile(fd, &code);
    return -1;
  }
  return fd;
}

bool JournalFileIs(int fd, const char* path) {
  unsigned long code = 0;
  int other = WinOpenFile(path, WinOpen::kQueryOnly, &code);
  if (other < 0) return false;
  WinFileFacts journal, file;
  bool same = WinFileFactsOf(fd, &journal, &code) && WinFileFactsOf(other, &file, &code) && journal.onDisk &&
              file.onDisk && journal.volume == file.volume && journal.index == file.index;
  WinCloseFile(other, &code);
  return same;
}

bool AppendToJournalFile(int fd, const std::string& bytes, std::string* reason) {
  unsigned long code = 0;
  if (WinAppend(fd, bytes.data(), bytes.size(), &code)) return true;
  *reason = SystemErrorText(code);
  return false;
}

bool CloseJournalFile(int fd, std::string* reason) {
  unsigned long code = 0;
  if (WinCloseFile(fd, &code)) return true;
  *reason = SystemErrorText(code);
  return false;
}
