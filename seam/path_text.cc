// Shortening a path for a message.
#include "path_text.h"

namespace {

const char kDots[] = "...";
constexpr std::size_t kDotsSize = sizeof kDots - 1;
// The least of a path that is still worth showing beside the dots.
constexpr std::size_t kShortestPath = 16;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence that the lead byte c begins, or 0 when c begins none.
std::size_t SequenceLength(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

// Where the well-formed UTF-8 character that text[at] lies inside begins, or
// at itself when the byte begins a character (or belongs to none: a byte of
// another encoding is a character of its own).
std::size_t CharacterStart(const std::string& text, std::size_t at) {
  if (at >= text.size() || !IsContinuation((unsigned char)text[at])) return at;
  for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
    unsigned char c = (unsigned char)text[at - back];
    if (IsContinuation(c)) continue;
    std::size_t n = SequenceLength(c);
    if (n <= back || at - back + n > text.size()) return at;
    for (std::size_t i = 1; i < n; ++i)
      if (!IsContinuation((unsigned char)text[at - back + i])) return at;
    return at - back;
  }
  return at;
}

// The first character boundary at or after at.
std::size_t CharacterEnd(const std::string& text, std::size_t at) {
  std::size_t start = CharacterStart(text, at);
  return start == at ? at : start + SequenceLength((unsigned char)text[start]);
}

}  // namespace

std::string PathForMessage(const std::string& path, std::size_t budget) {
  if (path.size() <= budget) return path;
  if (budget <= kDotsSize) return path.substr(0, CharacterStart(path, budget));
  // The end names the file and the folder it is in, so it gets two thirds.
  std::size_t keep = budget - kDotsSize;
  std::size_t head = CharacterStart(path, keep / 3);
  std::size_t tail = CharacterEnd(path, path.size() - (keep - keep / 3));
  return path.substr(0, head) + kDots + path.substr(tail);
}

std::string FileMessage(const std::string& before, const std::string& path, const std::string& after) {
  std::size_t frame = before.size() + 2 + after.size();
  std::size_t room = frame < kPmMessageRoom ? kPmMessageRoom - frame : 0;
  if (room < kShortestPath && path.size() > room) room = kShortestPath;
  std::string message = before + "\"" + PathForMessage(path, room) + "\"" + after;
  if (message.size() > kPmMessageRoom) message.resize(CharacterStart(message, kPmMessageRoom));
  return message;
}
