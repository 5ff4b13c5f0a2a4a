// The journal file, opened O_APPEND so that each line lands whole at the end
// even when several runs write to one journal at the same time.
#include "journal.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_journalFd = -1;
}

bool OpenJournal(const char* path, std::string* error) {
  CloseJournal();
  g_journalFd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (g_journalFd < 0) {
    *error = std::string("Journal file \"") + path + "\": cannot open for appending (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

void CloseJournal() {
  if (g_journalFd >= 0) close(g_journalFd);
  g_journalFd = -1;
}

bool JournalOpen() { return g_journalFd >= 0; }

void JournalLine(const std::string& line) {
  if (g_journalFd < 0) return;
  std::string whole = line + "\n";
  // One write: with O_APPEND the kernel places the whole line at the end at once.
  ssize_t n;
  do n = write(g_journalFd, whole.data(), whole.size());
  while (n < 0 && errno == EINTR);
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out(n > 0 ? (std::size_t)n : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

std::string JHex(std::uint64_t value) { return Format("0x%08lX", (unsigned long)value); }

std::string JQuote(const char* text) { return text ? JQuote(text, std::strlen(text)) : "NULL"; }

std::string JQuote(const char* text, std::size_t len) {
  std::string out = "\"";
  for (std::size_t i = 0; i < len; ++i) {
    unsigned char c = (unsigned char)text[i];
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c >= 0x20 && c <= 0x7E) out.push_back((char)c);
        else out += Format("\\x%02X", c);
    }
  }
  return out + "\"";
}
