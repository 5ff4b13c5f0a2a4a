// Shared blocks as anonymous private mappings: the "other" processes of the
// desktop live inside this process.
#include "block_mapping.h"

#include <sys/mman.h>

void* MapBlock(std::uintptr_t want, std::size_t size, bool* at_want) {
  void* place = (void*)want;
  void* got = mmap(place, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  // Kernels without MAP_FIXED_NOREPLACE treat the address as a hint and may place it elsewhere.
  if (got != MAP_FAILED && got != place) {
    munmap(got, size);
    got = MAP_FAILED;
  }
  *at_want = got != MAP_FAILED;
  if (got == MAP_FAILED) got = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return got == MAP_FAILED ? nullptr : got;
}

void UnmapBlock(void* base, std::size_t size) { munmap(base, size); }
