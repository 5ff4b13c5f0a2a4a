// Memory for the simulation's shared blocks, taken from the system: where the
// journal expects a block when that place is free, else anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

// Maps size bytes, readable and writable, at want when that range is free
// (*at_want true) or else wherever the system puts them (*at_want false).
// Null when no memory could be had.
void* MapBlock(std::uintptr_t want, std::size_t size, bool* at_want);

// Gives back a block that MapBlock made, with the size it was asked for.
void UnmapBlock(void* base, std::size_t size);
