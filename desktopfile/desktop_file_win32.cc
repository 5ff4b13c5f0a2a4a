// Reading, locking and atomic replacement of the desktop file on Windows:
// the contract of desktop_file.h in Win32's terms.
//
// Choices made here:
// - Windows cannot rename a new file over one that any program has open, so
//   no run keeps the desktop file open: it is opened for each read and each
//   look, and closed at once (sharing reading, writing and deleting).
// - For the same reason the lock is no lock of the file itself but a named
//   lock of this user's session (a mutex named after the file that the path
//   resolves to); the system releases it when its holder ends. Runs of one
//   user take turns; the field fd holds the lock while it is taken.
// - The save goes to the file that the path resolves to (links followed:
//   GetFinalPathNameByHandleW), in that file's folder.
// - A file with more than one hard link is not saved, as on POSIX.
// - The new file gets the old one's attributes, owner and access rights
//   (its DACL); a save that cannot give them is refused. A file that is
//   read-only, or that the user may not open for writing, is not saved.
// - The new file's bytes are flushed (FlushFileBuffers) before it is renamed
//   over the old one with MoveFileExW: one rename, so a crash leaves the old
//   file or the new one, and MOVEFILE_WRITE_THROUGH returns only once the
//   rename is on the disk, which is what syncing the folder does on POSIX.
//   A run that is reading the file at that moment is waited for.
// - Whether the file is still the one read is told by its bytes (their
//   size and checksum), read again when the lock is taken, and at the save
//   also by its last write time.
// - Messages are those of the POSIX layer, with the C library's words for
//   Windows' error codes where there are such (SystemErrorText).
#include "desktop_file.h"

#include <cstdint>
#include <random>
#include <vector>

#include "desktop_load.h"
#include "win32_file.h"
#include "win32_text.h"

namespace {

// Windows' error codes that the messages tell apart.
constexpr unsigned long kErrorFileNotFound = 2;
constexpr unsigned long kErrorPathNotFound = 3;
constexpr unsigned long kErrorFileExists = 80;
constexpr unsigned long kErrorAlreadyExists = 183;

// What the name of a new file beside the desktop has between the desktop's
// name and six letters or digits: distinctive enough that no file of the
// user's own is taken for a new file left behind.
constexpr char kNewFileMark[] = ".tembrial-new-";

// The start of every message: which desktop file it is about.
std::string Head(const std::string& path) { return "Desktop file \"" + path + "\": "; }

// The message for a failed call: what was tried and the reason for Windows' code.
std::string Why(const std::string& path, const std::string& what, unsigned long code) {
  return Head(path) + what + " (" + SystemErrorText(code) + ")";
}

// Whether Windows' code says that the file (or a folder on its path) does not exist.
bool NotFound(unsigned long code) { return code == kErrorFileNotFound || code == kErrorPathNotFound; }

// FNV-1a over the bytes: a change of any byte shows as another sum.
struct Checksum {
  std::uint64_t h = 14695981039346656037ull;
  void Add(const char* data, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) h = (h ^ (unsigned char)data[i]) * 1099511628211ull;
  }
};

// The name of the lock of the file real: one per file, whatever case the
// path is written in (Windows' file names ignore it for ASCII letters).
std::string LockName(const std::string& real) {
  Checksum sum;
  for (char c : real) {
    char upper = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
    sum.Add(&upper, 1);
  }
  char hex[17];
  for (int i = 0; i < 16; ++i) hex[i] = "0123456789ABCDEF"[(sum.h >> (60 - 4 * i)) & 0xF];
  hex[16] = '\0';
  return std::string("tembrial-desktop-") + hex;
}

// Closes a descriptor whose close can no longer change the outcome (a
// read-only handle after a failure); its own failure has nothing to tell.
void Drop(int fd) {
  unsigned long ignored;
  WinCloseFile(fd, &ignored);
}

// Checks that the open file fd is a file a desktop may be, reads it whole
// into *text and records its identity.
bool ReadOpenFile(int fd, const std::string& path, std::string* text, DesktopIdentity* id, WinFileFacts* facts,
                  std::string* error) {
  unsigned long code = 0;
  if (!WinFileFactsOf(fd, facts, &code)) { *error = Why(path, "cannot examine", code); return false; }
  if (!facts->onDisk || facts->directory) {
    *error = Head(path) + "is " + (facts->directory ? "a folder" : "a device or pipe") +
             "; a desktop file must be a regular file";
    return false;
  }
  if ((unsigned long long)facts->size > kMaxDesktopBytes) {
    *error = Head(path) + std::to_string((unsigned long long)facts->size) + " bytes, more than the " +
             std::to_string(kMaxDesktopBytes) + " a desktop file may have";
    return false;
  }
  text->assign((std::size_t)facts->size, '\0');
  std::size_t got = 0;
  while (got < text->size()) {
    std::size_t n = 0;
    if (!WinReadAt(fd, (std::int64_t)got, text->data() + got, text->size() - got, &n, &code)) {
      *error = Why(path, "cannot read", code);
      return false;
    }
    if (n == 0) break;  // the file shrank while being read: take what is there
    got += n;
  }
  text->resize(got);
  Checksum sum;
  sum.Add(text->data(), text->size());
  id->dev = (dev_t)facts->volume;
  id->ino = (ino_t)facts->index;  // only part of the index fits: the checks go by size, time and sum
  id->size = (off_t)got;
  id->mtimeNs = facts->writeTime * 100;
  id->sum = sum.h;
  return true;
}

// The checksum of the whole file fd as it is now, read in pieces.
bool SumOfFile(int fd, std::uint64_t* out, unsigned long* code) {
  Checksum sum;
  static constexpr std::size_t kPiece = 1 << 20;
  std::string buf(kPiece, '\0');
  std::int64_t at = 0;
  for (;;) {
    std::size_t n = 0;
    if (!WinReadAt(fd, at, buf.data(), kPiece, &n, code)) return false;
    if (n == 0) break;
    sum.Add(buf.data(), n);
    at += (std::int64_t)n;
  }
  *out = sum.h;
  return true;
}

// The folder that holds the full path real, and the file's own name.
std::string FolderOf(const std::string& real) { return real.substr(0, real.find_last_of("\\/")); }
std::string NameOf(const std::string& real) { return real.substr(real.find_last_of("\\/") + 1); }

// Removes "<name>.tembrial-new-XXXXXX" files (kNewFileMark) that a run
// killed during its save left beside the desktop; a name of the user's own
// does not have the mark. Only the lock holder saves, so none of them is being
// written now. One that cannot be removed does not stand in the way of this
// save and is left.
void RemoveStaleNewFiles(const std::string& real) {
  std::string prefix = NameOf(real) + kNewFileMark;
  std::vector<std::string> names;
  unsigned long code = 0;
  if (!WinListFolder(FolderOf(real), prefix, &names, &code)) return;  // the save's own new file will report the fault
  for (const std::string& name : names) {
    if (name.size() != prefix.size() + 6) continue;
    bool made = true;  // the six characters that NewFileBeside puts in
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
      made = made && ((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= '0' && name[i] <= '9'));
    if (made) WinDeleteFile(FolderOf(real) + "\\" + name, &code);
  }
}

// Makes "<real>.tembrial-new-XXXXXX" with six letters or digits that no file has yet,
// as mkstemp does; the descriptor, or -1 with *code set.
int NewFileBeside(const std::string& real, std::string* tmp, unsigned long* code) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // A seed of this run's own: runs of one desktop file take turns, but stale names may remain.
  std::uint64_t seed = ((std::uint64_t)std::random_device{}() << 32) | std::random_device{}();
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tmp = real + kNewFileMark;
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      tmp->push_back(kChars[(seed >> 33) % (sizeof kChars - 1)]);
    }
    int fd = WinOpenFile(*tmp, WinOpen::kNew, code);
    // Only a name that is taken is tried again; any other fault is the answer.
    if (fd >= 0 || (*code != kErrorFileExists && *code != kErrorAlreadyExists)) return fd;
  }
  return -1;
}

}  // namespace

std::string DesktopFileMessage(const std::string& path, const std::string& reason) { return Head(path) + reason; }

bool ReadDesktopFile(const std::string& path, DesktopFile* file, std::string* text, std::string* error) {
  ReleaseDesktopFile(file);
  unsigned long code = 0;
  int fd = WinOpenFile(path, WinOpen::kRead, &code);
  if (fd < 0) { *error = Why(path, "cannot open", code); return false; }
  DesktopIdentity id;
  WinFileFacts facts;
  std::string real;
  bool ok = ReadOpenFile(fd, path, text, &id, &facts, error);
  // The file that the path resolves to, where the save will go.
  if (ok && !WinFinalPath(fd, &real, &code)) {
    ok = false;
    *error = Why(path, "cannot find the file that the path names", code);
  }
  Drop(fd);
  if (!ok) return false;
  file->fd = -1;
  file->locked = false;
  file->path = path;
  file->real = real;
  file->read = id;
  return true;
}

bool LockDesktopFile(DesktopFile* file, bool* reread, std::string* text, std::string* error) {
  *reread = false;
  if (!file->unusable.empty()) { *error = file->unusable; return false; }
  if (file->locked) return true;
  const std::string& path = file->path;
  unsigned long code = 0;
  int token = -1;
  if (!WinTakeLock(LockName(file->real), &token, &code)) { *error = Why(path, "cannot lock", code); return false; }
  // A run that held the lock before may have saved: what is at the path now counts.
  int fd = WinOpenFile(file->real, WinOpen::kRead, &code);
  if (fd < 0) {
    *error = NotFound(code) ? Head(path) + "was deleted during the run; this run's changes were not made"
                            : Why(path, "cannot open", code);
    WinReleaseLock(token, &code);
    return false;
  }
  // The bytes decide: a run that saved meanwhile may have left a file of the
  // same size and write time (the clock's steps are coarse), and only one
  // with other bytes holds a change that this run has not seen.
  DesktopIdentity now;
  WinFileFacts facts;
  std::string current;
  bool ok = ReadOpenFile(fd, path, &current, &now, &facts, error);
  if (ok && (now.size != file->read.size || now.sum != file->read.sum)) {
    text->swap(current);
    *reread = true;
  }
  if (ok) file->read = now;
  Drop(fd);
  if (!ok) {
    WinReleaseLock(token, &code);
    return false;
  }
  file->fd = token;
  file->locked = true;
  return true;
}

namespace {

// Checks, under the lock, that the file at real is still the one the run
// read and that it may be saved; the open file (for its access rights), or -1.
int CheckBeforeSave(const DesktopFile& file, const std::string& text, std::string* error) {
  const std::string& path = file.path;
  unsigned long code = 0;
  int old = WinOpenFile(file.real, WinOpen::kRead, &code);
  if (old < 0) {
    *error = NotFound(code) ? Head(path) + "was deleted during the run; this run's changes were not saved"
                            : Why(path, "cannot examine", code);
    return -1;
  }
  WinFileFacts held;
  std::uint64_t sum = 0;
  if (!WinFileFactsOf(old, &held, &code)) *error = Why(path, "cannot examine", code);
  else if (!SumOfFile(old, &sum, &code)) *error = Why(path, "cannot read", code);
  else if (held.size != (std::int64_t)file.read.size || held.writeTime * 100 != file.read.mtimeNs || sum != file.read.sum)
    *error = Head(path) + "was changed by another program during the run; this run's changes were not saved";
  else if (held.links > 1)
    *error = Head(path) + "has " + std::to_string((unsigned long long)held.links) +
             " hard links, and a new file would split them: not saved";
  else if (held.readOnly)
    *error = Head(path) + "is not writable (read-only): not saved";
  else if (text.size() > kMaxDesktopBytes)
    *error = Head(path) + "the new desktop would be " + std::to_string(text.size()) + " bytes, more than the " +
             std::to_string(kMaxDesktopBytes) + " a desktop file may have: not saved";
  else {
    // Whether the user may write it in place: its access rights say, and only an open for writing asks them.
    int test = WinOpenFile(file.real, WinOpen::kWriteTest, &code);
    if (test >= 0) {
      Drop(test);
      return old;
    }
    *error = Head(path) + "is not writable (" + SystemErrorText(code) + "): not saved";
  }
  Drop(old);
  return -1;
}

}  // namespace

bool ReplaceDesktopFile(DesktopFile* file, const std::string& text, std::string* error) {
  const std::string& path = file->path;
  const std::string& real = file->real;
  if (!file->unusable.empty()) { *error = file->unusable; return false; }
  if (real.empty()) { *error = Head(path) + "was not read, so it is not saved"; return false; }
  if (!LockForSave(file, error)) return false;
  int old = CheckBeforeSave(*file, text, error);
  if (old < 0) return false;
  RemoveStaleNewFiles(real);

  unsigned long code = 0;
  std::string tmp;
  int fd = NewFileBeside(real, &tmp, &code);
  if (fd < 0) {
    *error = Why(path, "cannot create a new file next to it", code);
    Drop(old);
    return false;
  }
  bool ok = WinWriteAll(fd, text.data(), text.size(), &code);
  if (!ok) *error = Why(path, "cannot write the new file " + tmp, code);
  if (ok && !WinCopyAccess(old, fd, &code)) {
    ok = false;
    *error = Why(path, "cannot give the new file the old one's owner and access rights, so it is not saved", code);
  }
  // The old file is closed before the rename, which Windows refuses while it is open.
  Drop(old);
  if (ok && !WinFlushFile(fd, &code)) { ok = false; *error = Why(path, "cannot sync the new file " + tmp, code); }
  if (!WinCloseFile(fd, &code) && ok) { ok = false; *error = Why(path, "cannot close the new file " + tmp, code); }
  if (ok && !WinReplaceFile(tmp, real, &code)) { ok = false; *error = Why(path, "cannot rename the new file over it", code); }
  if (!ok) {
    unsigned long ignored;
    WinDeleteFile(tmp, &ignored);  // a new file that stays behind is removed by the next save
    return false;
  }
  return true;
}

void ReleaseDesktopFile(DesktopFile* file) {
  unsigned long ignored;
  // The end of the process would release it too; nothing waits on the outcome here.
  if (file->locked) WinReleaseLock(file->fd, &ignored);
  file->fd = -1;
  file->locked = false;
  file->real.clear();
  file->unusable.clear();
}
