// Writing a captured desktop on Windows. An existing file is replaced as a
// simulated run saves it (desktop_file_win32.cc): under the desktop file's
// named lock, its attributes, owner and access rights kept, links followed,
// a file with more than one hard link refused. A file that does not exist
// yet is written whole beside its name, flushed, and renamed to it, so that
// no half-written file is ever seen under the name.
#include "capture_output.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <random>

#include "desktop_file.h"
#include "desktop_load.h"
#include "win32_file.h"
#include "win32_text.h"

namespace {

constexpr unsigned long kErrorFileNotFound = 2;
constexpr unsigned long kErrorPathNotFound = 3;
constexpr unsigned long kErrorFileExists = 80;
constexpr unsigned long kErrorAlreadyExists = 183;

std::string Why(const std::string& path, const std::string& what, unsigned long code) {
  return "Desktop file \"" + path + "\": " + what + " (" + SystemErrorText(code) + ")";
}

// A new file "<path>.tembrial-new-XXXXXX" that no file had: its descriptor,
// or -1 with *code set.
int NewFileBeside(const std::string& path, std::string* tmp, unsigned long* code) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tmp = path + ".tembrial-new-";
    for (int i = 0; i < 6; ++i) tmp->push_back(kChars[random() % (sizeof kChars - 1)]);
    int fd = WinOpenFile(*tmp, WinOpen::kNew, code);
    // Only a name that is taken is tried again.
    if (fd >= 0 || (*code != kErrorFileExists && *code != kErrorAlreadyExists)) return fd;
  }
  return -1;
}

// Writes the file that path names, which did not exist when it was looked at.
bool WriteNewFile(const std::string& path, const std::string& text, std::string* error) {
  unsigned long code = 0;
  std::string tmp;
  int fd = NewFileBeside(path, &tmp, &code);
  if (fd < 0) {
    *error = Why(path, "cannot create a new file next to it", code);
    return false;
  }
  bool ok = WinWriteAll(fd, text.data(), text.size(), &code);
  if (!ok) *error = Why(path, "cannot write the new file " + tmp, code);
  if (ok && !WinFlushFile(fd, &code)) { ok = false; *error = Why(path, "cannot sync the new file " + tmp, code); }
  if (!WinCloseFile(fd, &code) && ok) { ok = false; *error = Why(path, "cannot close the new file " + tmp, code); }
  if (ok && !WinReplaceFile(tmp, path, &code)) { ok = false; *error = Why(path, "cannot rename the new file to it", code); }
  if (!ok) {
    unsigned long ignored;
    WinDeleteFile(tmp, &ignored);
  }
  return ok;
}

}  // namespace

bool WriteDesktopFile(const std::string& path, const std::string& text, std::string* error) {
  if (text.size() > kMaxDesktopBytes) {
    *error = "Desktop file \"" + path + "\": the desktop takes " + std::to_string(text.size()) +
             " bytes, more than the " + std::to_string(kMaxDesktopBytes) + " a desktop file may have";
    return false;
  }
  unsigned long code = 0;
  int probe = WinOpenFile(path, WinOpen::kQueryOnly, &code);
  if (probe < 0 && (code == kErrorFileNotFound || code == kErrorPathNotFound)) return WriteNewFile(path, text, error);
  if (probe >= 0) WinCloseFile(probe, &code);
  // An existing file (or one that cannot be examined, which the read reports).
  DesktopFile file;
  std::string old;
  bool ok = OpenLockedDesktop(path, &file, &old, error) && ReplaceDesktopFile(&file, text, error);
  ReleaseDesktopFile(&file);
  return ok;
}

bool WriteStandardOutput(const std::string& text, std::string* error) {
  // The desktop file's bytes as they are: no line end becomes CR LF.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    *error = "standard output: cannot write";
    return false;
  }
  return true;
}
