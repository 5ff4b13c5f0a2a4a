// Writing the simulated desktop back as a desktop file's JSON text.
#pragma once

#include <string>

#include "sim_model.h"

// Renders desk as deterministic JSON (2-space indent, every hwnd written,
// defaults left out) that loads back to the same desktop; returns false with
// *error set when the desktop cannot be written as a loadable file. Sub-menus
// that nothing reachable refers to any more are destroyed first.
bool RenderDesktop(SimDesktop& desk, std::string* text, std::string* error);
