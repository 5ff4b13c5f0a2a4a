// Writing the desktop model back as a desktop file's JSON text.
#pragma once

#include <cstddef>
#include <string>

#include "desktop_model.h"

// How a desktop is written out.
enum class SavedForm {
  kReadable,  // every hwnd written, hexadecimal strings as in the journal, one window a line
  kShortest,  // handles the reader would give left out, numbers in decimal, no line breaks
};

// Renders desk as deterministic JSON that loads back to the same desktop:
// in the readable form when that fits in a desktop file, else in the
// shortest form (which any change may make larger than the file that was
// read, so that it may no longer fit either). Sub-menus that nothing
// reachable refers to any more are destroyed first. False with *error set
// when the desktop cannot be written as a loadable file.
bool RenderDesktop(SimDesktop& desk, std::string* text, std::string* error);

// Renders desk in the given form, giving up (false) as soon as the text
// grows past limit bytes.
bool RenderDesktopAs(SimDesktop& desk, SavedForm form, std::size_t limit, std::string* text, std::string* error);
