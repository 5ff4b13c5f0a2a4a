// Files on Windows for the layers that cannot include <windows.h>, whose
// names clash with PM's (ULONG, BOOL, HWND): the journal and the desktop
// file. Paths are UTF-8 and are given to Windows' wide calls. A file is the
// C runtime's descriptor of a Windows handle, so that it fits where a POSIX
// layer keeps its descriptor. Every call that fails says why with Windows'
// error code; SystemErrorText (win32_text.h) words it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What Windows tells about an open file.
struct WinFileFacts {
  bool onDisk = false;     // a file or folder on a disk, not a pipe, console or device
  bool directory = false;  // a folder
  bool readOnly = false;   // the read-only attribute
  std::uint32_t volume = 0;   // the volume's serial number
  std::uint64_t index = 0;    // the file's number on its volume: with volume, which file it is
  std::int64_t size = 0;
  std::int64_t writeTime = 0;  // the last write, in 100 ns steps
  std::uint32_t links = 0;     // hard links
};

// How a file is opened. Every way shares reading, writing and deleting with
// other programs, so that an open by one run never makes another's fail.
enum class WinOpen {
  kRead,       // an existing file or folder, for reading
  kAppend,     // for appending, made when missing: each write lands whole at the end
  kNew,        // a new file for writing; fails when the name exists
  kQueryOnly,  // an existing file or folder, only to ask which file it is
  kWriteTest,  // an existing file, for writing, only to learn that the user may write it
};

// Opens path; the descriptor, or -1 with *code set.
int WinOpenFile(const std::string& path, WinOpen how, unsigned long* code);
// What Windows tells about the open file fd.
bool WinFileFactsOf(int fd, WinFileFacts* facts, unsigned long* code);
// Reads up to len bytes at offset; *got is 0 at the end of the file.
bool WinReadAt(int fd, std::int64_t offset, char* buffer, std::size_t len, std::size_t* got, unsigned long* code);
// Writes all of len bytes at the file's position (at its end for kAppend).
bool WinWriteAll(int fd, const char* data, std::size_t len, unsigned long* code);
// Appends len bytes (less than 4 GiB) to the end of a file opened with
// kAppend in one write, which lands whole even when other programs append
// to the file at the same time.
bool WinAppend(int fd, const char* data, std::size_t len, unsigned long* code);
// Takes the exclusive lock called name, waiting for whoever holds it; one
// lock per name among the programs of this user's session, released when
// its holder ends. A named lock rather than a lock of the file, because
// Windows cannot rename a new file over one that is open.
bool WinTakeLock(const std::string& name, int* token, unsigned long* code);
// Releases a lock that WinTakeLock took.
bool WinReleaseLock(int token, unsigned long* code);
// Waits until the file's bytes are on the disk.
bool WinFlushFile(int fd, unsigned long* code);
// Closes the file.
bool WinCloseFile(int fd, unsigned long* code);
// The path of the open file with every link followed: where it really is.
bool WinFinalPath(int fd, std::string* path, unsigned long* code);
// Gives the new file the old one's attributes, access rights (DACL) and
// owner; false when any of them cannot be given (a user who may not give
// a file away gets the old owner only if it is the user's own).
bool WinCopyAccess(int from, int to, unsigned long* code);
// Renames from over to in one step, returning once the rename is on the disk.
// Windows refuses while any program has the file `to` open: a reader that
// has it open for a moment is waited for, two seconds at most.
bool WinReplaceFile(const std::string& from, const std::string& to, unsigned long* code);
// Removes the file.
bool WinDeleteFile(const std::string& path, unsigned long* code);
// The names in folder that begin with prefix.
bool WinListFolder(const std::string& folder, const std::string& prefix, std::vector<std::string>* names,
                   unsigned long* code);
