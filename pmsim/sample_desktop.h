// The built-in sample desktop: the bytes of pmsim/sample-desktop.json,
// embedded in the program when it is built.
#pragma once

#include <cstddef>

// The sample desktop's JSON text (not zero-ended within SampleDesktopSize bytes).
const char* SampleDesktopText();
// The number of bytes of SampleDesktopText().
std::size_t SampleDesktopSize();
