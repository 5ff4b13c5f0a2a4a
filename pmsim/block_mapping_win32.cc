// Shared blocks as private committed memory: the "other" processes of the
// desktop live inside this process. Windows places a reservation on a 64 KiB
// boundary, which the fixed addresses of the blocks are.
#include "block_mapping.h"

#include <windows.h>

void* MapBlock(std::uintptr_t want, std::size_t size, bool* at_want) {
  // Fails when any part of the range is taken: then the block goes anywhere.
  void* got = VirtualAlloc((void*)want, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  *at_want = got != nullptr;
  if (!got) got = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  return got;
}

// A whole reservation is released by its base with size 0.
void UnmapBlock(void* base, std::size_t) { VirtualFree(base, 0, MEM_RELEASE); }
