// The Windows file calls behind win32_file.h: CreateFileW and its kin,
// handles wrapped in C runtime descriptors.
#include "win32_file.h"

#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include "win32_text.h"

namespace {

// The named locks that this process holds, by token.
std::vector<HANDLE> g_locks;

// The handle behind a descriptor (INVALID_HANDLE_VALUE for none).
HANDLE HandleOf(int fd) { return (HANDLE)_get_osfhandle(fd); }

// The path as the wide text that Windows' calls take; false (invalid name) when it is not UTF-8.
bool Wide(const std::string& path, std::wstring* wide, unsigned long* code) {
  if (WideFromUtf8(path, wide)) return true;
  *code = ERROR_INVALID_NAME;
  return false;
}

// Records the last error and gives false, for the one-line failures below.
bool Failed(unsigned long* code) {
  *code = GetLastError();
  return false;
}

// Takes the handle into a descriptor; -1 (the handle closed) when the runtime has no room.
int Descriptor(HANDLE handle, int flags, unsigned long* code) {
  int fd = _open_osfhandle((intptr_t)handle, flags);
  if (fd < 0) {
    CloseHandle(handle);
    *code = ERROR_TOO_MANY_OPEN_FILES;
  }
  return fd;
}

}  // namespace

int WinOpenFile(const std::string& path, WinOpen how, unsigned long* code) {
  std::wstring wide;
  if (!Wide(path, &wide, code)) return -1;
  DWORD access = 0, disposition = OPEN_EXISTING, flags = FILE_ATTRIBUTE_NORMAL;
  int crtFlags = _O_RDONLY;
  switch (how) {
    case WinOpen::kRead:
      // READ_CONTROL: the new file of a save is given this one's access rights.
      access = GENERIC_READ | READ_CONTROL;
      // Folders open too, so that the caller can refuse one by name.
      flags |= FILE_FLAG_BACKUP_SEMANTICS;
      break;
    case WinOpen::kAppend:
      // Append access without FILE_WRITE_DATA: Windows puts every write at
      // the end, whole. GENERIC_READ: the lock that WinAppend takes needs it.
      access = GENERIC_READ | FILE_APPEND_DATA | SYNCHRONIZE;
      disposition = OPEN_ALWAYS;
      crtFlags = _O_WRONLY | _O_APPEND;
      break;
    case WinOpen::kNew:
      access = GENERIC_READ | GENERIC_WRITE | READ_CONTROL | WRITE_DAC | WRITE_OWNER;
      disposition = CREATE_NEW;
      crtFlags = _O_RDWR;
      break;
    case WinOpen::kQueryOnly:
      flags |= FILE_FLAG_BACKUP_SEMANTICS;
      break;
    case WinOpen::kWriteTest:
      access = FILE_WRITE_DATA;
      crtFlags = _O_WRONLY;
      break;
  }
  HANDLE handle = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *code = GetLastError();
    return -1;
  }
  return Descriptor(handle, crtFlags, code);
}

bool WinFileFactsOf(int fd, WinFileFacts* facts, unsigned long* code) {
  HANDLE handle = HandleOf(fd);
  *facts = WinFileFacts{};
  // An unknown type is a failure only when the call sets an error: the old one goes first.
  SetLastError(NO_ERROR);
  DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return Failed(code);
  facts->onDisk = type == FILE_TYPE_DISK;
  if (!facts->onDisk) return true;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return Failed(code);
  facts->directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts->readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  facts->volume = info.dwVolumeSerialNumber;
  facts->index = ((std::uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
  facts->size = (std::int64_t)(((std::uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow);
  facts->writeTime =
      (std::int64_t)(((std::uint64_t)info.ftLastWriteTime.dwHighDateTime << 32) | info.ftLastWriteTime.dwLowDateTime);
  facts->links = info.nNumberOfLinks;
  return true;
}

bool WinReadAt(int fd, std::int64_t offset, char* buffer, std::size_t len, std::size_t* got, unsigned long* code) {
  OVERLAPPED at = {};
  at.Offset = (DWORD)((std::uint64_t)offset & 0xFFFFFFFFu);
  at.OffsetHigh = (DWORD)((std::uint64_t)offset >> 32);
  DWORD n = 0;
  // At most 1 GiB a call, which a DWORD counts; the caller reads on to the end.
  DWORD want = len > 0x40000000u ? 0x40000000u : (DWORD)len;
  if (!ReadFile(HandleOf(fd), buffer, want, &n, &at)) {
    // Reading at or past the end is the end of the file, not a fault.
    if (GetLastError() == ERROR_HANDLE_EOF) {
      *got = 0;
      return true;
    }
    return Failed(code);
  }
  *got = n;
  return true;
}

bool WinWriteAll(int fd, const char* data, std::size_t len, unsigned long* code) {
  HANDLE handle = HandleOf(fd);
  while (len > 0) {
    DWORD want = len > 0x40000000u ? 0x40000000u : (DWORD)len;
    DWORD n = 0;
    if (!WriteFile(handle, data, want, &n, nullptr)) return Failed(code);
    // Nothing written without a failure: a full disk in all but name.
    if (n == 0) {
      *code = ERROR_DISK_FULL;
      return false;
    }
    data += n;
    len -= n;
  }
  return true;
}

bool WinAppend(int fd, const char* data, std::size_t len, unsigned long* code) {
  HANDLE handle = HandleOf(fd);
  // Appending programs take turns through a lock of one byte far past the
  // end: Windows' own append-only access keeps writes whole, but Wine moves
  // to the end and writes in two steps, between which another run can write.
  OVERLAPPED turn = {};
  turn.OffsetHigh = 0x40000000u;
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn)) return Failed(code);
  OVERLAPPED end = {};
  // Both halves all ones: at the end of the file, wherever that is when the write lands.
  end.Offset = 0xFFFFFFFFu;
  end.OffsetHigh = 0xFFFFFFFFu;
  DWORD n = 0;
  bool written = WriteFile(handle, data, (DWORD)len, &n, &end);
  if (!written) *code = GetLastError();
  else if (n != len) *code = ERROR_DISK_FULL;  // a short write without a failure: a full disk in all but name
  if (!UnlockFileEx(handle, 0, 1, 0, &turn) && written && n == len) return Failed(code);
  return written && n == len;
}

bool WinTakeLock(const std::string& name, int* token, unsigned long* code) {
  std::wstring wide;
  if (!Wide("Local\\" + name, &wide, code)) return false;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, wide.c_str());
  if (!mutex) return Failed(code);
  // An abandoned lock (its holder ended without releasing it) is taken as a free one.
  DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    *code = waited == WAIT_FAILED ? GetLastError() : ERROR_TIMEOUT;
    CloseHandle(mutex);
    return false;
  }
  g_locks.push_back(mutex);
  *token = (int)g_locks.size() - 1;
  return true;
}

bool WinReleaseLock(int token, unsigned long* code) {
  if (token < 0 || (std::size_t)token >= g_locks.size() || !g_locks[token]) {
    *code = ERROR_INVALID_HANDLE;
    return false;
  }
  HANDLE mutex = g_locks[token];
  g_locks[token] = nullptr;
  // Released before the close: a mutex closed while owned stays owned until the thread ends.
  bool released = ReleaseMutex(mutex);
  if (!released) *code = GetLastError();
  if (!CloseHandle(mutex) && released) {
    *code = GetLastError();
    released = false;
  }
  return released;
}

bool WinFlushFile(int fd, unsigned long* code) { return FlushFileBuffers(HandleOf(fd)) ? true : Failed(code); }

bool WinCloseFile(int fd, unsigned long* code) {
  // _close closes the handle too, and with it releases the handle's locks.
  if (_close(fd) == 0) return true;
  *code = GetLastError() != NO_ERROR ? GetLastError() : ERROR_INVALID_HANDLE;
  return false;
}

bool WinFinalPath(int fd, std::string* path, unsigned long* code) {
  HANDLE handle = HandleOf(fd);
  DWORD n = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0) return Failed(code);
  std::wstring wide(n, L'\0');
  DWORD len = GetFinalPathNameByHandleW(handle, wide.data(), n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (len == 0) return Failed(code);
  // The path grew between the two calls (the file was renamed meanwhile): no answer to trust.
  if (len >= n) {
    *code = ERROR_INSUFFICIENT_BUFFER;
    return false;
  }
  wide.resize(len);
  *path = Utf8FromWide(wide);
  return true;
}

bool WinCopyAccess(int from, int to, unsigned long* code) {
  HANDLE source = HandleOf(from), target = HandleOf(to);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(source, &info)) return Failed(code);
  FILE_BASIC_INFO basic = {};
  // Zero times leave the new file's times as they are; the attributes that describe the file go over.
  basic.FileAttributes = info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(target, FileBasicInfo, &basic, sizeof basic)) return Failed(code);

  // A volume without access rights (FAT, exFAT) has none to give.
  DWORD volumeFlags = 0;
  if (!GetVolumeInformationByHandleW(source, nullptr, 0, nullptr, nullptr, &volumeFlags, nullptr, 0)) return Failed(code);
  if (!(volumeFlags & FILE_PERSISTENT_ACLS)) return true;

  PSID owner = nullptr, newOwner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR was = nullptr, now = nullptr;
  DWORD rc = GetSecurityInfo(source, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                             nullptr, &dacl, nullptr, &was);
  if (rc == ERROR_SUCCESS) rc = GetSecurityInfo(target, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &newOwner, nullptr,
                                                nullptr, nullptr, &now);
  if (rc == ERROR_SUCCESS && owner && newOwner && !EqualSid(owner, newOwner))
    rc = SetSecurityInfo(target, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr, nullptr);
  if (rc == ERROR_SUCCESS) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(was, &control, &revision);
    // A DACL that the old file did not inherit stays its own; one it inherited keeps following the folder.
    SECURITY_INFORMATION which = DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED)
                                                                   ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                   : UNPROTECTED_DACL_SECURITY_INFORMATION);
    rc = SetSecurityInfo(target, SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
  }
  if (was) LocalFree(was);
  if (now) LocalFree(now);
  *code = rc;
  return rc == ERROR_SUCCESS;
}

bool WinReplaceFile(const std::string& from, const std::string& to, unsigned long* code) {
  std::wstring wideFrom, wideTo;
  if (!Wide(from, &wideFrom, code) || !Wide(to, &wideTo, code)) return false;
  const ULONGLONG deadline = GetTickCount64() + 2000;
  for (;;) {
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    *code = GetLastError();
    // Refused while someone has the old file open (a run reading it): that
    // lasts a moment. Windows says so with either code; a read-only file or
    // a folder in the way is refused with the first, and for good.
    bool open = *code == ERROR_SHARING_VIOLATION;
    if (*code == ERROR_ACCESS_DENIED) {
      DWORD attributes = GetFileAttributesW(wideTo.c_str());
      open = attributes != INVALID_FILE_ATTRIBUTES &&
             !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
    }
    if (!open || GetTickCount64() >= deadline) return false;
    Sleep(5);
  }
}

bool WinDeleteFile(const std::string& path, unsigned long* code) {
  std::wstring wide;
  if (!Wide(path, &wide, code)) return false;
  return DeleteFileW(wide.c_str()) ? true : Failed(code);
}

bool WinListFolder(const std::string& folder, const std::string& prefix, std::vector<std::string>* names,
                   unsigned long* code) {
  names->clear();
  std::wstring pattern;
  if (!Wide(folder + "\\" + prefix + "*", &pattern, code)) return false;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    return Failed(code);
  }
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names->push_back(Utf8FromWide(found.cFileName));
  } while (FindNextFileW(search, &found));
  bool ended = GetLastError() == ERROR_NO_MORE_FILES;
  if (!ended) *code = GetLastError();
  FindClose(search);
  return ended;
}
