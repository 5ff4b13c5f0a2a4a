// Reading the test client's window descriptions.
#include "window_description.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace {

// The bytes of an escaped text ("\xNN", "\\"); false when an escape is broken.
bool Unescape(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    // An ordinary byte is copied as it is; only a backslash starts an escape, and one that fits
    // neither form below fails the whole text.
    if (text[i] != '\\') {
      out->push_back(text[i]);
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out->push_back('\\');
      ++i;
    } else if (i + 3 < text.size() && text[i + 1] == 'x' && std::isxdigit((unsigned char)text[i + 2]) &&
               std::isxdigit((unsigned char)text[i + 3])) {
      out->push_back((char)std::strtoul(text.substr(i + 2, 2).c_str(), nullptr, 16));
      // Three here and one from the loop step over the four characters of the escape: in
      // "Child\x20one" i goes from 5 to 8, then to 9, the "o".
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

// A whole decimal number, negative allowed; false for anything else.
bool ParseInt(const std::string& text, long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol sets errno only on failure, so a value left by an earlier call would make a good number
  // look out of range.
  errno = 0;
  *value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

// The index of the window called `name` among the earlier ones, or -1.
int FindWindow(const std::vector<WindowDescription>& descriptions, const std::string& name) {
  for (size_t i = 0; i < descriptions.size(); ++i)
    if (descriptions[i].name == name) return (int)i;
  return -1;
}

}  // namespace

bool ParseWindowLine(const std::string& line, std::vector<WindowDescription>* descriptions, std::string* error) {
  std::istringstream words(line);
  std::string word;
  // A blank or comment line succeeds without adding a window, so indices count windows, not lines.
  if (!(words >> word) || word[0] == '#') return true;
  WindowDescription desc;
  desc.name = word;
  if (FindWindow(*descriptions, desc.name) >= 0) {
    *error = "the window name " + desc.name + " is used twice";
    return false;
  }
  while (words >> word) {
    size_t eq = word.find('=');
    if (eq == std::string::npos) {
      *error = "a field without '=': " + word;
      return false;
    }
    // The first '=' splits the word, so a value may hold further ones: "title=a=b" gives the text
    // "a=b".
    std::string key = word.substr(0, eq), raw = word.substr(eq + 1), text;
    if (!Unescape(raw, &text)) {
      *error = "a broken escape in " + word;
      return false;
    }
    long number = 0;
    // Fields apply from left to right and a later one wins: "title=A netname=B" leaves WM_NAME as
    // A and _NET_WM_NAME as B.
    if (key == "title") {
      desc.wmname = text;
      desc.netname = text;
    } else if (key == "wmname") {
      desc.wmname = text;
    } else if (key == "netname") {
      desc.netname = text;
    } else if (key == "wmtype") {
      desc.wmtype = text;
    } else if (key == "x" || key == "y" || key == "w" || key == "h") {
      // The client casts these to 16 bits when it creates the window, so the range keeps them from
      // wrapping. X refuses a width or height of zero.
      if (!ParseInt(text, &number) || number < -32768 || number > 32767 ||
          ((key == "w" || key == "h") && number < 1)) {
        *error = "a bad number in " + word;
        return false;
      }
      (key == "x" ? desc.x : key == "y" ? desc.y : key == "w" ? desc.w : desc.h) = (int)number;
    } else if (key == "owner" || key == "parent") {
      // The window being read is not in the list yet, so it cannot name itself or a later one.
      // MakeWindows relies on this: it reads the id at this index, which must have been generated
      // already.
      int index = FindWindow(*descriptions, text);
      if (index < 0) {
        *error = "no earlier window called " + text + " in " + word;
        return false;
      }
      (key == "owner" ? desc.owner : desc.parent) = index;
    } else if (key == "delete" || key == "iconic" || key == "above" || key == "map" || key == "fixed" ||
               key == "input") {
      if (text != "yes" && text != "no") {
        *error = "expected yes or no in " + word;
        return false;
      }
      bool& flag = key == "delete"   ? desc.takes_delete
                   : key == "iconic" ? desc.iconic
                   : key == "above"  ? desc.above
                   : key == "fixed"  ? desc.fixed
                   : key == "input"  ? desc.input
                                     : desc.mapped;
      flag = text == "yes";
    } else if (key == "gravity") {
      if (!ParseInt(text, &number) || number < 1 || number > 10) {
        *error = "a gravity outside 1-10 in " + word;
        return false;
      }
      desc.gravity = (unsigned)number;
    } else if (key == "transient") {
      char* end = nullptr;
      errno = 0;
      unsigned long id = std::strtoul(text.c_str(), &end, 16);
      if (text.empty() || *end != '\0' || errno != 0 || id > 0xFFFFFFFFUL) {
        *error = "a bad window id in " + word;
        return false;
      }
      desc.transient = (unsigned)id;
    } else if (key == "pid") {
      // With own_pid off and pid empty, as after "none", MakeWindows writes no _NET_WM_PID.
      // "pid=0" differs: it writes the property with the value 0.
      desc.own_pid = false;
      if (text == "none") {
        desc.pid.reset();
      } else if (ParseInt(text, &number) && number >= 0 && number <= 0xFFFFFFFFL) {
        desc.pid = (unsigned)number;
      } else {
        *error = "a bad pid in " + word;
        return false;
      }
    } else {
      *error = "an unknown field " + key;
      return false;
    }
  }
  // Added only once every field has passed, so a refused line leaves the list as it was.
  descriptions->push_back(desc);
  return true;
}
