// Reading, locking and atomic replacement of the desktop file.
//
// Choices made here:
// - The save goes to the file that the path resolves to (symbolic links
//   followed), in that file's folder, so a link stays a link and the file it
//   points to gets the new desktop. The links are followed as the kernel
//   follows them under fs.protected_symlinks, that rule kept even where it
//   is off: another user's link in a sticky folder that anyone may write
//   (/tmp) is not followed, dangling or not, so that nobody can make root's
//   save or capture write a file where that user could not.
// - A file with more than one hard link is not saved: renaming a new file
//   over one name would split it from the others, and writing it in place
//   could leave half a file after a crash. The save is refused with that
//   reason and the file is left as it was.
// - The new file gets the old one's owner, group and mode; a save that
//   cannot give it the owner and group is refused. A file that the user could
//   not write in place is not replaced either (for root, whom permission bits
//   do not stop, a file without any write bit counts as read-only): the rule
//   is the shared replacement's, so a capture keeps it as the save does.
// - A run reads the file without the lock, so that runs that change nothing
//   never wait for each other. The lock is taken at the run's first change;
//   a file that another run saved meanwhile is read again first, as PM lets a
//   program see another process's change between its look and its action.
//   From then until the save no other run can save, so a change by anyone
//   else found at the save was made by another program: it is kept, and this
//   run's save is refused.
#include "desktop_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

// The checksum's functions, compiled into this file: nothing to load at run time.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "desktop_load.h"
#include "desktop_model.h"
#include "desktop_text_pieces.h"
#include "path_text.h"

namespace {

// What the name of a new file beside the desktop has between the desktop's
// name and six letters or digits: distinctive enough that no file of the
// user's own is taken for a new file left behind.
constexpr char kNewFileMark[] = ".tembrial-new-";

// A message about the desktop file: its name (shortened in the middle when
// the whole would be too long to show) and the reason, which is kept whole.
std::string Say(const std::string& path, const std::string& reason) {
  return FileMessage("Desktop file ", path, ": " + reason);
}

// The message for a failed system call: what was tried and errno's text.
std::string Why(const std::string& path, const std::string& what) {
  return Say(path, what + " (" + std::strerror(errno) + ")");
}

// XXH3 over the bytes, fed piece by piece: a change of any byte shows as
// another sum. It runs at memory speed, so that the checks of a large file
// at its lock and its save cost about as much as reading it.
struct Checksum {
  Checksum() { XXH3_64bits_reset(&state); }
  void Add(const char* data, std::size_t len) { XXH3_64bits_update(&state, data, len); }
  std::uint64_t Sum() const { return XXH3_64bits_digest(&state); }
  XXH3_state_t state;
};

std::int64_t MtimeNs(const struct stat& st) { return (std::int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec; }

// What kind of file st is, for a refusal.
const char* KindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "not a regular file";
}

// Writes all of len bytes, retrying short writes.
bool WriteAll(int fd, const char* data, std::size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) { errno = EIO; return false; }
    data += n;
    len -= (std::size_t)n;
  }
  return true;
}

// Asks for transparent huge pages for the whole 2 MiB pages within the
// len bytes at data, before they are first touched; a mere hint, whose
// refusal changes nothing.
void OfferHugePages(char* data, std::size_t len) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = 2u << 20;
  std::uintptr_t start = ((std::uintptr_t)data + kHuge - 1) & ~(kHuge - 1);
  std::uintptr_t end = ((std::uintptr_t)data + len) & ~(kHuge - 1);
  if (end > start) madvise((void*)start, end - start, MADV_HUGEPAGE);
#else
  (void)data;
  (void)len;
#endif
}

// Checks that the open file fd is a regular file a desktop may be, reads it
// whole into *text and records its identity.
bool ReadOpenFile(int fd, const std::string& path, std::string* text, DesktopIdentity* id, std::string* error) {
  struct stat st;
  if (fstat(fd, &st) < 0) { *error = Why(path, "cannot examine"); return false; }
  if (!S_ISREG(st.st_mode)) {
    *error = Say(path, std::string("is ") + KindOf(st) + "; a desktop file must be a regular file");
    return false;
  }
  if ((unsigned long long)st.st_size > kMaxDesktopBytes) {
    *error = Say(path, std::to_string((unsigned long long)st.st_size) + " bytes, more than the " +
                           std::to_string(kMaxDesktopBytes) + " a desktop file may have");
    return false;
  }
  // The room first, untouched, so that a large file's text is given huge
  // pages where the system offers them: thousands of page faults fewer.
  text->clear();
  text->reserve((std::size_t)st.st_size);
  OfferHugePages(text->data(), (std::size_t)st.st_size);
  text->assign((std::size_t)st.st_size, '\0');
  std::size_t got = 0;
  while (got < text->size()) {
    ssize_t n = pread(fd, text->data() + got, text->size() - got, (off_t)got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) { *error = Why(path, "cannot read"); return false; }
    if (n == 0) break;  // the file shrank while being read: take what is there
    got += (std::size_t)n;
  }
  text->resize(got);
  Checksum sum;
  sum.Add(text->data(), text->size());
  *id = DesktopIdentity{st.st_dev, st.st_ino, (off_t)got, MtimeNs(st), sum.Sum()};
  return true;
}

// The open file fd, read from its start for the fast reader through one
// buffer: each piece ends after the last line break that the buffer holds,
// and the bytes after it begin the next piece. Reads size bytes at most (or
// up to the end, if the file shrank), as ReadOpenFile does, with every byte
// given going into the checksum. A read error, or a buffer full of bytes
// without a line break, ends the pieces with failed() set.
class FilePieces : public desktop_read::TextPieces {
 public:
  // The buffer is mapped for itself rather than taken from malloc, whose
  // threshold for mapping large blocks would otherwise rise to its size
  // once it is freed, and change where the rest of the run's memory goes.
  FilePieces(int fd, std::size_t size) : fd_(fd), left_(size), room_(std::min(size, kPieceBytes)) {
    if (room_ == 0) return;
    void* at = mmap(nullptr, room_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) { failed_ = true; room_ = 0; return; }
    buf_ = static_cast<char*>(at);
  }
  ~FilePieces() override {
    if (buf_) munmap(buf_, room_);
  }
  FilePieces(const FilePieces&) = delete;
  FilePieces& operator=(const FilePieces&) = delete;

  bool Next(const char** data, std::size_t* size) override {
    if (failed_) return false;
    std::size_t carry = filled_ - given_;
    if (carry != 0 && given_ != 0) std::memmove(buf_, buf_ + given_, carry);
    filled_ = carry;
    given_ = 0;
    while (filled_ < room_ && left_ > 0) {
      ssize_t n = pread(fd_, buf_ + filled_, std::min(room_ - filled_, left_), at_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) { failed_ = true; return false; }
      if (n == 0) { left_ = 0; break; }  // the file shrank while being read: take what is there
      filled_ += (std::size_t)n;
      left_ -= (std::size_t)n;
      at_ += n;
    }
    if (filled_ == 0) return false;
    std::size_t end = filled_;
    if (left_ > 0) {
      const void* nl = memrchr(buf_, '\n', filled_);
      if (!nl) { failed_ = true; return false; }  // a line longer than the buffer: read whole instead
      end = (std::size_t)(static_cast<const char*>(nl) - buf_) + 1;
    }
    given_ = end;
    sum_.Add(buf_, end);
    total_ += end;
    *data = buf_;
    *size = end;
    return true;
  }

  bool failed() const { return failed_; }
  // The bytes given so far, and their checksum.
  std::size_t total() const { return total_; }
  std::uint64_t sum() const { return sum_.Sum(); }

 private:
  // Large enough for the longest line of a plain desktop file, small enough to stay in the cache.
  static constexpr std::size_t kPieceBytes = 1u << 20;
  int fd_;
  std::size_t left_;  // bytes still to read
  off_t at_ = 0;
  std::size_t room_;      // the buffer's size
  char* buf_ = nullptr;
  std::size_t filled_ = 0, given_ = 0;  // bytes in the buffer; of those, the ones given as the last piece
  std::size_t total_ = 0;
  Checksum sum_;
  bool failed_ = false;
};

// The checksum of the whole file fd, of about size bytes, as it is now, read
// in pieces (no larger than the file: a small desktop is read in one).
bool SumOfFile(int fd, off_t size, std::uint64_t* out) {
  Checksum sum;
  const std::size_t kPiece = std::min<std::size_t>((std::size_t)size + 1, 1 << 20);
  std::string buf(kPiece, '\0');
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, buf.data(), kPiece, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    sum.Add(buf.data(), (std::size_t)n);
    at += n;
  }
  *out = sum.Sum();
  return true;
}

// The folder that holds the path real.
std::string FolderOf(const std::string& real) {
  std::size_t slash = real.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : real.substr(0, slash);
}

// Whether the user may write the file in place.
bool MayWrite(const std::string& real, const struct stat& st) {
  if (geteuid() == 0) return (st.st_mode & 0222) != 0;
  return faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) == 0;
}

// The message for a path that RealFileOf could not resolve: the link it
// refused, or errno's reason.
std::string LinkFault(const std::string& path, const std::string& refused) {
  if (errno == EACCES && !refused.empty()) return Say(path, RefusedLinkReason(refused));
  return Why(path, "cannot find the file that the path names");
}

}  // namespace

std::string DesktopFileMessage(const std::string& path, const std::string& reason) { return Say(path, reason); }

bool ReadDesktopFile(const std::string& path, DesktopFile* file, std::string* text, std::string* error) {
  ReleaseDesktopFile(file);
  // Another run may rename its saved file over the path between the open and
  // the look at where the path leads; then the newer file is read instead.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // A link that the kernel's rule forbids following is refused before
    // anything is read through it.
    std::string real, refused;
    if (!RealFileOf(path, &real, &refused)) { *error = LinkFault(path, refused); return false; }
    // O_NONBLOCK: opening a FIFO must not wait for a writer; O_RDONLY: nothing is created.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) { *error = Why(path, "cannot open"); return false; }
    DesktopIdentity id;
    if (!ReadOpenFile(fd, path, text, &id, error)) { close(fd); return false; }
    // The file that the path resolves to now, where the save will go.
    if (!RealFileOf(path, &real, &refused)) { *error = LinkFault(path, refused); close(fd); return false; }
    struct stat at;
    if (stat(real.c_str(), &at) == 0 && at.st_dev == id.dev && at.st_ino == id.ino) {
      file->fd = fd;
      file->locked = false;
      file->path = path;
      file->real = real;
      file->read = id;
      return true;
    }
    close(fd);
    // A path that keeps leading elsewhere than to the file opened (a
    // descriptor of a deleted file, say) has nowhere to be saved.
  }
  *error = Say(path, "the path leads to no file that could be saved");
  return false;
}

bool StreamDesktopFile(const std::string& path, DesktopFile* file, SimDesktop* desk) {
  ReleaseDesktopFile(file);
  std::string real, refused;
  if (!RealFileOf(path, &real, &refused)) return false;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st, at;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (unsigned long long)st.st_size <= kMaxDesktopBytes;
  std::size_t total = 0;
  std::uint64_t sum = 0;
  if (ok) {
    FilePieces pieces(fd, (std::size_t)st.st_size);
    ok = ParseDesktopPieces(pieces, desk) && !pieces.failed();
    total = pieces.total();
    sum = pieces.sum();
  }
  // The file that the path resolves to now must be the one read, as ReadDesktopFile checks.
  ok = ok && RealFileOf(path, &real, &refused) && stat(real.c_str(), &at) == 0 && at.st_dev == st.st_dev &&
       at.st_ino == st.st_ino;
  if (!ok) {
    close(fd);
    *desk = SimDesktop();
    return false;
  }
  file->fd = fd;
  file->locked = false;
  file->path = path;
  file->real = real;
  file->read = DesktopIdentity{st.st_dev, st.st_ino, (off_t)total, MtimeNs(st), sum};
  return true;
}

LockTurn LockFileAt(const std::string& real, int* fd, struct stat* held) {
  // O_NONBLOCK: the path may have become a FIFO since it was examined.
  *fd = open(real.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (*fd < 0) return LockTurn::kOpenFailed;
  int rc;
  do rc = flock(*fd, LOCK_EX);
  while (rc < 0 && errno == EINTR);
  LockTurn turn = rc < 0 ? LockTurn::kLockFailed : fstat(*fd, held) < 0 ? LockTurn::kExamineFailed : LockTurn::kHeld;
  // A run that held the lock before may have renamed a new file over the
  // path; then this lock guards a file that nobody reads any more.
  struct stat now;
  if (turn == LockTurn::kHeld &&
      (stat(real.c_str(), &now) != 0 || now.st_dev != held->st_dev || now.st_ino != held->st_ino))
    turn = LockTurn::kMoved;
  if (turn == LockTurn::kHeld) return turn;
  int err = errno;  // the failed call's, which the close must not change
  close(*fd);
  *fd = -1;
  errno = err;
  return turn;
}

bool LockDesktopFile(DesktopFile* file, bool* reread, std::string* text, std::string* error) {
  *reread = false;
  if (!file->unusable.empty()) { *error = file->unusable; return false; }
  if (file->locked) return true;
  const std::string& path = file->path;
  int fd;
  struct stat held;
  LockTurn turn;
  while ((turn = LockFileAt(file->real, &fd, &held)) == LockTurn::kMoved) {
  }
  if (turn == LockTurn::kOpenFailed) {
    *error = errno == ENOENT ? Say(path, "was deleted during the run; this run's changes were not made")
                             : Why(path, "cannot open");
    return false;
  }
  if (turn != LockTurn::kHeld) {
    *error = Why(path, turn == LockTurn::kLockFailed ? "cannot lock" : "cannot examine");
    return false;
  }
  // The bytes decide in the end: an edit in place may leave the size and,
  // within the clock's step, the time as they were.
  const DesktopIdentity& was = file->read;
  bool same = held.st_dev == was.dev && held.st_ino == was.ino && held.st_size == was.size && MtimeNs(held) == was.mtimeNs;
  std::uint64_t sum = 0;
  if (same) {
    if (!SumOfFile(fd, held.st_size, &sum)) { *error = Why(path, "cannot read"); close(fd); return false; }
    same = sum == was.sum;
  }
  if (!same) {
    DesktopIdentity id;
    if (!ReadOpenFile(fd, path, text, &id, error)) { close(fd); return false; }
    file->read = id;
    *reread = true;
  }
  close(file->fd);
  file->fd = fd;
  file->locked = true;
  return true;
}

bool ReplaceDesktopFile(DesktopFile* file, const std::string& text, std::string* error) {
  const std::string& path = file->path;
  const std::string& real = file->real;
  if (!file->unusable.empty()) { *error = file->unusable; return false; }
  if (file->fd < 0) { *error = Say(path, "was not read, so it is not saved"); return false; }
  if (!LockForSave(file, error)) return false;
  // The file at the path must still be the one this run read and changed.
  struct stat now, held;
  if (stat(real.c_str(), &now) < 0) {
    *error = errno == ENOENT ? Say(path, "was deleted during the run; this run's changes were not saved")
                             : Why(path, "cannot examine");
    return false;
  }
  if (fstat(file->fd, &held) < 0) { *error = Why(path, "cannot examine"); return false; }
  if (now.st_dev != held.st_dev || now.st_ino != held.st_ino) {
    *error = Say(path, "was replaced by another program during the run; this run's changes were not saved");
    return false;
  }
  std::uint64_t sum = 0;
  if (!SumOfFile(file->fd, held.st_size, &sum)) { *error = Why(path, "cannot read"); return false; }
  if (held.st_size != file->read.size || MtimeNs(held) != file->read.mtimeNs || sum != file->read.sum) {
    *error = Say(path, "was changed by another program during the run; this run's changes were not saved");
    return false;
  }
  switch (ReplaceRefusal(real, held)) {  // the file read was a regular one
    case ReplaceFault::kHardLinks:
      *error = Say(path, "has " + std::to_string((unsigned long long)held.st_nlink) +
                             " hard links, and a new file would split them: not saved");
      return false;
    case ReplaceFault::kReadOnly: *error = Say(path, NotWritableReason(held)); return false;
    default: break;
  }
  if (text.size() > kMaxDesktopBytes) {
    *error = Say(path, "the new desktop would be " + std::to_string(text.size()) + " bytes, more than the " +
                           std::to_string(kMaxDesktopBytes) + " a desktop file may have: not saved");
    return false;
  }
  RemoveStaleNewFiles(real, true);

  ReplaceResult done;
  if (ReplaceRegularFile(real, &held, 0, text, &done)) return true;
  errno = done.err;
  const std::string& tmp = done.tmp;
  switch (done.fault) {
    case ReplaceFault::kNone:        // not when it failed
    case ReplaceFault::kNotRegular:  // refused above, as are hard links
    case ReplaceFault::kHardLinks:
    case ReplaceFault::kReadOnly:
    case ReplaceFault::kCreate: *error = Why(path, "cannot create a new file next to it"); break;
    case ReplaceFault::kWrite: *error = Why(path, "cannot write the new file " + tmp); break;
    case ReplaceFault::kExamine: *error = Why(path, "cannot examine the new file " + tmp); break;
    case ReplaceFault::kOwner:
      *error = Why(path, "cannot give the new file the old one's owner " + std::to_string((unsigned long)held.st_uid) +
                             " and group " + std::to_string((unsigned long)held.st_gid) + ", so it is not saved");
      break;
    case ReplaceFault::kMode: *error = Why(path, "cannot give the new file the old mode"); break;
    case ReplaceFault::kSync: *error = Why(path, "cannot sync the new file " + tmp); break;
    case ReplaceFault::kClose: *error = Why(path, "cannot close the new file " + tmp); break;
    case ReplaceFault::kRename: *error = Why(path, "cannot rename the new file over it"); break;
    case ReplaceFault::kFolderSync: *error = Why(path, "the new desktop is in place, but its folder could not be synced"); break;
  }
  return false;
}

// Removes "<name>.tembrial-new-XXXXXX" files (kNewFileMark) beside real.
// Each writer holds a lock on its new file until it has renamed it, and
// killing it releases the lock: so a new file that can be locked is one
// that nobody writes any more. Under real's lock no new file is being
// written at all, and one that cannot even be opened goes too. One that
// cannot be removed (another user's in a sticky folder) does not stand in
// the way of this save and is left.
void RemoveStaleNewFiles(const std::string& real, bool holdsLock) {
  std::string folder = FolderOf(real);
  std::string prefix = real.substr(real.rfind('/') + 1) + kNewFileMark;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;  // the save's own new file in that folder will report the fault
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    bool made = true;  // the six characters that mkstemp puts in
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
      made = made && ((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= '0' && name[i] <= '9'));
    struct stat st;
    if (!made || fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) < 0 || !S_ISREG(st.st_mode)) continue;
    // O_NONBLOCK: the name may have become a FIFO since it was examined.
    int fd = openat(dirfd(dir), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (holdsLock) unlinkat(dirfd(dir), name.c_str(), 0);
      continue;
    }
    struct stat held;
    // The name must still be the file locked, not one made since.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 &&
        fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == held.st_dev &&
        st.st_ino == held.st_ino)
      unlinkat(dirfd(dir), name.c_str(), 0);
    close(fd);
  }
  closedir(dir);
}

std::string RefusedLinkReason(const std::string& link) {
  return "leads through \"" + link + "\", another user's symbolic link in a sticky folder that anyone may write, "
         "which is not followed";
}

std::string NotWritableReason(const struct stat& st) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", (unsigned)(st.st_mode & 07777));
  return std::string("is not writable (mode ") + mode + "): not saved";
}

bool RealFileOf(const std::string& path, std::string* real, std::string* refusedLink) {
  // The parts still to walk, the next one last; done is the folder reached,
  // every part of it a real folder ("" is the root).
  std::vector<std::string> rest;
  auto push = [&rest](const std::string& parts) {
    std::size_t end = parts.size();
    while (end > 0) {
      std::size_t start = parts.rfind('/', end - 1);
      start = start == std::string::npos ? 0 : start + 1;
      if (end > start) rest.push_back(parts.substr(start, end - start));
      end = start == 0 ? 0 : start - 1;
    }
  };
  std::string done;
  if (path.empty()) { errno = ENOENT; return false; }
  if (path[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return false;
    done = std::strcmp(cwd, "/") == 0 ? "" : cwd;
    std::free(cwd);
  }
  push(path);
  int links = 0;
  while (!rest.empty()) {
    std::string part = rest.back();
    rest.pop_back();
    if (part == ".") continue;
    if (part == "..") {  // done is "" or begins with '/'
      std::size_t slash = done.rfind('/');
      done.erase(slash == std::string::npos ? 0 : slash);
      continue;
    }
    std::string full = done;
    full += '/';
    full += part;
    struct stat st;
    if (lstat(full.c_str(), &st) < 0 || (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode) && !rest.empty())) {
      // Not there (or no folder where one is needed): the new file's
      // creation gives the reason, or this is where a new file goes.
      for (; !rest.empty(); rest.pop_back()) {
        full += '/';
        full += rest.back();
      }
      *real = full;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      done = full;
      continue;
    }
    if (++links > 40) { errno = ELOOP; return false; }
    // The kernel's fs.protected_symlinks: in a sticky folder that anyone may
    // write, only the link's owner, or the folder's owner's own links, are
    // followed; another user's link there may lead where its maker chose.
    struct stat folder;
    if (stat(done.empty() ? "/" : done.c_str(), &folder) < 0) return false;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) && st.st_uid != geteuid() &&
        st.st_uid != folder.st_uid) {
      *refusedLink = full;
      errno = EACCES;
      return false;
    }
    char target[PATH_MAX];
    ssize_t n = readlink(full.c_str(), target, sizeof target);
    if (n < 0) return false;
    if ((std::size_t)n == sizeof target) { errno = ENAMETOOLONG; return false; }
    if (n == 0) { errno = ENOENT; return false; }
    if (target[0] == '/') done.clear();
    push(std::string(target, (std::size_t)n));
  }
  *real = done.empty() ? "/" : done;
  return true;
}

ReplaceFault ReplaceRefusal(const std::string& real, const struct stat& old) {
  if (!S_ISREG(old.st_mode)) return ReplaceFault::kNotRegular;
  if (old.st_nlink > 1) return ReplaceFault::kHardLinks;
  if (!MayWrite(real, old)) return ReplaceFault::kReadOnly;
  return ReplaceFault::kNone;
}

bool ReplaceRegularFile(const std::string& real, const struct stat* old, mode_t newMode, const std::string& text,
                        ReplaceResult* result) {
  *result = ReplaceResult{};
  // Records the step that failed, with errno as that step left it.
  auto fail = [&](ReplaceFault fault) {
    result->fault = fault;
    result->err = errno;
  };
  if (old) {
    ReplaceFault refusal = ReplaceRefusal(real, *old);
    if (refusal != ReplaceFault::kNone) {
      errno = refusal == ReplaceFault::kNotRegular ? EINVAL : refusal == ReplaceFault::kHardLinks ? EMLINK : EACCES;
      fail(refusal);
      return false;
    }
  }
  result->tmp = real + kNewFileMark + "XXXXXX";
  int fd = mkstemp(result->tmp.data());
  if (fd < 0) {
    fail(ReplaceFault::kCreate);
    return false;
  }
  // Locked until it is renamed (through a second descriptor, as the first
  // is closed before the rename), so that a tidying by another capture or
  // save leaves it alone; a writer that is killed leaves it unlocked.
  int hold = flock(fd, LOCK_EX) == 0 ? dup(fd) : -1;
  struct stat made;
  if (!WriteAll(fd, text.data(), text.size())) fail(ReplaceFault::kWrite);
  else if (fstat(fd, &made) < 0) fail(ReplaceFault::kExamine);
  // The owner first: changing it clears the set-id bits that the mode may give.
  else if (old && (made.st_uid != old->st_uid || made.st_gid != old->st_gid) && fchown(fd, old->st_uid, old->st_gid) < 0)
    fail(ReplaceFault::kOwner);
  else if (fchmod(fd, old ? old->st_mode & 07777 : newMode) < 0) fail(ReplaceFault::kMode);
  // Synced once it has its owner and mode, so that a crash after the rename
  // never leaves it with mkstemp's.
  else if (fsync(fd) < 0) fail(ReplaceFault::kSync);
  if (close(fd) < 0 && result->fault == ReplaceFault::kNone) fail(ReplaceFault::kClose);
  if (result->fault == ReplaceFault::kNone && rename(result->tmp.c_str(), real.c_str()) < 0) fail(ReplaceFault::kRename);
  if (result->fault != ReplaceFault::kNone) unlink(result->tmp.c_str());
  if (hold >= 0) close(hold);
  if (result->fault != ReplaceFault::kNone) return false;
  // The rename is only durable once the folder that holds it is synced.
  int dfd = open(FolderOf(real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool synced = dfd >= 0 && fsync(dfd) == 0;
  if (!synced) fail(ReplaceFault::kFolderSync);
  if (dfd >= 0) close(dfd);
  return synced;
}

void ReleaseDesktopFile(DesktopFile* file) {
  if (file->fd >= 0) close(file->fd);  // closing the descriptor releases the lock
  file->fd = -1;
  file->locked = false;
  file->unusable.clear();
}
