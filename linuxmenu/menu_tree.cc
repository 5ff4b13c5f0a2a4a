// The conversions that both exported menu models share.
#include "menu_tree.h"

#include "common/utf8_cut.h"

namespace linuxmenu {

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
  text.resize(Utf8CutLength(text, kMaxTextBytes));
  return text;
}

}  // namespace linuxmenu
