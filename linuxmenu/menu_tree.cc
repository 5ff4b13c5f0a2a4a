// The conversions that both exported menu models share.
#include "menu_tree.h"

namespace linuxmenu {

std::size_t Utf8Prefix(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t n = limit;
  // Back over continuation bytes to the start of the character that the limit cuts.
  while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) --n;
  return n;
}

// A marker is '_' followed by anything but the end; "__" stands for '_' itself.
std::string PmMenuText(const std::string& label) {
  std::string text;
  bool marked = false;
  for (std::size_t i = 0; i < label.size() && text.size() <= kMaxTextBytes; ++i) {
    char c = label[i];
    if (c == '_' && i + 1 < label.size()) {
      if (label[i + 1] == '_') {
        text += '_';
        ++i;
      } else if (!marked) {
        text += '~';
        marked = true;
      }
      continue;
    }
    text += c;
  }
  text.resize(Utf8Prefix(text, kMaxTextBytes));
  return text;
}

}  // namespace linuxmenu
