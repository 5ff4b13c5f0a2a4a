// Shortening a path for a message.
#include "path_text.h"

#include "common/utf8_cut.h"

namespace {

const char kDots[] = "...";
constexpr std::size_t kDotsSize = sizeof kDots - 1;
// The least of a path that is still worth showing beside the dots.
constexpr std::size_t kShortestPath = 16;

}  // namespace

std::string PathForMessage(const std::string& path, std::size_t budget) {
  if (path.size() <= budget) return path;
  if (budget <= kDotsSize) return path.substr(0, Utf8CutBefore(path.data(), path.size(), budget));
  // The end names the file and the folder it is in, so it gets two thirds.
  std::size_t keep = budget - kDotsSize;
  std::size_t head = Utf8CutBefore(path.data(), path.size(), keep / 3);
  std::size_t tail = Utf8CutAfter(path.data(), path.size(), path.size() - (keep - keep / 3));
  return path.substr(0, head) + kDots + path.substr(tail);
}

std::string FileMessage(const std::string& before, const std::string& path, const std::string& after) {
  std::size_t frame = before.size() + 2 + after.size();
  std::size_t room = frame < kPmMessageRoom ? kPmMessageRoom - frame : 0;
  if (room < kShortestPath && path.size() > room) room = kShortestPath;
  std::string message = before + "\"" + PathForMessage(path, room) + "\"" + after;
  if (message.size() > kPmMessageRoom) message.resize(Utf8CutBefore(message.data(), message.size(), kPmMessageRoom));
  return message;
}
