// The desktop file reader: the fast reader first, the full one for what
// it gives up on, and the message that names the file, the place and the fault.
#include "desktop_load.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <unordered_set>

#include "desktop_fast_reader.h"
#include "desktop_full_reader.h"
#include "desktop_loader.h"
#include "path_text.h"

using desktop_read::DesktopLoader;
using desktop_read::kMaxJsonDepth;

namespace {

// Line and column (both from 1) of the byte at offset in text.
void LineColumn(const char* text, std::size_t offset, std::size_t* line, std::size_t* column) {
  *line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i)
    if (text[i] == '\n') { ++*line; lineStart = i + 1; }
  *column = offset - lineStart + 1;
}

// Finds where the text nests objects and arrays deeper than kMaxJsonDepth;
// returns the offset of that bracket, or size when the nesting is within bounds.
std::size_t FindTooDeep(const char* text, std::size_t size) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < size; ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;  // the escaped character cannot end the string
      else if (c == '"') inString = false;
    } else if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return i;
    } else if (c == ']' || c == '}') --depth;
  }
  return size;
}

}  // namespace

std::string ShortPath(const std::string& path) {
  if (path.size() <= 100) return path;
  return path.substr(0, 40) + "..." + path.substr(path.size() - 50);
}

bool IsOperationName(const std::string& name) {
  static const std::unordered_set<std::string> kNames = {
      "WinInitialize", "WinTerminate", "WinCreateMsgQueue", "WinDestroyMsgQueue", "WinBeginEnumWindows",
      "WinGetNextWindow", "WinEndEnumWindows", "WinQueryWindowText", "WinQueryWindow", "WinQueryWindowPos",
      "WinWindowFromID", "WinQueryWindowProcess", "WinSetWindowPos", "WinSetWindowText", "WinSetActiveWindow",
      "WinSetSysModalWindow", "WinSetSysValue", "WinInvalidateRect", "WinFlashWindow", "WinPostMsg",
      "WinSendMsg", "WinGetErrorInfo", "WinFreeErrorInfo", "WinMessageBox", "DosAllocSharedMem",
      "DosGiveSharedMem", "DosBeep"};
  return kNames.count(name) != 0;
}

bool IsControlProgramCall(const std::string& name) { return name.rfind("Dos", 0) == 0; }

bool ParseDesktop(const char* text, std::size_t size, const std::string& fileName, SimDesktop* desk,
                  std::string* error, std::string* release) {
  return ParseDesktopWith(DesktopReader::kFast, text, size, fileName, desk, error, release);
}

bool ParseDesktopPieces(desktop_read::TextPieces& pieces, SimDesktop* desk) {
  *desk = SimDesktop();
  {
    DesktopLoader loader(*desk);
    bool ok = false;
    try {
      ok = desktop_read::ReadFastPieces(pieces, loader);
    } catch (const std::exception&) {  // out of memory: the whole text's parse names the fault
      ok = false;
    }
    if (ok) {
      loader.Link();
      return true;
    }
  }
  *desk = SimDesktop();
  return false;
}

bool ParseDesktopWith(DesktopReader reader, const char* text, std::size_t size, const std::string& fileName,
                      SimDesktop* desk, std::string* error, std::string* release) {
  *desk = SimDesktop();
  if (reader == DesktopReader::kFast) {
    bool ok = false;
    {
      DesktopLoader loader(*desk);
      try {
        ok = desktop_read::ReadFast(text, size, loader);
      } catch (const std::exception&) {  // out of memory: the full parser names the fault
        ok = false;
      }
      if (ok) {
        if (release != nullptr) std::string().swap(*release);
        loader.Link();
        return true;
      }
    }
    // What the fast reader gave up on, the full parser reads and names.
    *desk = SimDesktop();
  }
  // "Desktop file "<name>", <place>: <fault>", the name shortened first when it is all too long.
  auto say = [&](const std::string& placeAndFault) { return FileMessage("Desktop file ", fileName, ", " + placeAndFault); };
  char place[64];
  std::size_t line, column;
  std::size_t deep = FindTooDeep(text, size);
  if (deep < size) {
    LineColumn(text, deep, &line, &column);
    std::snprintf(place, sizeof place, "line %zu, column %zu: ", line, column);
    *error = say(place + ("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"));
    return false;
  }
  DesktopLoader loader(*desk);
  desktop_read::SyntaxFault syntax;
  bool ok;
  try {
    ok = desktop_read::ReadFull(text, size, loader, &syntax);
  } catch (const std::exception& e) {  // the parser's own faults (out of memory)
    *desk = SimDesktop();
    *error = say(std::string("line 1, column 1: ") + e.what());
    return false;
  }
  if (ok) {
    if (release != nullptr) std::string().swap(*release);
    loader.Link();
    return true;
  }
  *desk = SimDesktop();
  if (loader.failed()) {
    *error = say(ShortPath(loader.faultPath()) + ": " + loader.faultWhat());
  } else {
    LineColumn(text, std::min(syntax.byte, size), &line, &column);
    std::snprintf(place, sizeof place, "line %zu, column %zu: ", line, column);
    *error = say(place + (syntax.found ? syntax.what : std::string("cannot be read")));
  }
  return false;
}
