// The message box, the speaker, memory, processes and system values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace w32 {

// Shows a message box (UTF-8 texts, PM's MB_ style); PM's id of the button pressed, 0 on failure.
std::uint32_t ShowMessageBox(const char* text, const char* caption, std::uint32_t style);
// Sounds the speaker; PM's return code.
std::uint32_t Beep(std::uint32_t frequency, std::uint32_t duration);
// A block of committed read-write memory in this process, or null.
void* AllocateBlock(std::size_t size);
// Frees a block of AllocateBlock.
void FreeBlock(void* block);
// Whether pid names a running process.
bool ProcessExists(std::uint32_t pid);

// Sets PM system value `index`.
bool SetSysValue(std::int32_t index, std::int32_t value);

}  // namespace w32
