// The window of the direct menu check, made with Win32's own calls (the
// check itself speaks PM, and the two cannot share a translation unit).
#pragma once

#include <cstdint>

// Makes the frame "Direct" with its menu bar and system menu; its handle, 0 on failure.
std::uint32_t MakeDirectFrame();
// Whether the frame's system menu still has Win32's close command.
bool SystemMenuHasClose(std::uint32_t frame);
