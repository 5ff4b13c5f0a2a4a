// Reading a desktop file's JSON text into the desktop model, with every
// fault reported as one message that names the file, the place and the fault.
#pragma once

#include <cstddef>
#include <string>

#include "desktop_model.h"

// The most bytes a desktop file may have; a larger file is refused unread.
constexpr std::size_t kMaxDesktopBytes = 32u << 20;

// Parses size bytes of JSON into desk; on a fault returns false, leaves desk
// empty and sets *error to "Desktop file \"<fileName>\", <place>: <fault>".
// The text is read event by event, with no JSON tree of it. When release is
// given, it is the string that holds the text: it is emptied once the desktop
// is read, so that the text and the run's later work never meet.
bool ParseDesktop(const char* text, std::size_t size, const std::string& fileName, SimDesktop* desk,
                  std::string* error, std::string* release = nullptr);

// Which parser reads the text. The fast one reads plain desktop files in one
// pass and leaves whatever it is not sure of, faults included, to the full
// one, which names each fault; both give the same desktop for a file both read.
enum class DesktopReader { kFast, kFull };

// ParseDesktop with the given parser first (kFull: the full parser only).
bool ParseDesktopWith(DesktopReader reader, const char* text, std::size_t size, const std::string& fileName,
                      SimDesktop* desk, std::string* error, std::string* release = nullptr);

namespace desktop_read {
class TextPieces;
}

// Reads the text that pieces gives into desk with the fast reader alone:
// true when it read it all; false, desk left empty, when it gave up (a
// fault included: ParseDesktop of the whole text then names it).
bool ParseDesktopPieces(desktop_read::TextPieces& pieces, SimDesktop* desk);

// Shortens a JSON path for a message: a very deep place keeps its head and tail.
std::string ShortPath(const std::string& path);

// The names of the operations that a fault may name.
bool IsOperationName(const std::string& name);
// Whether the operation is a control-program call (it fails with an rc, not a PM error).
bool IsControlProgramCall(const std::string& name);
