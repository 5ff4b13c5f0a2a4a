// Finding a run's shared blocks by their start and by a range inside one.
#include "shared_blocks.h"

#include <algorithm>

void SharedBlocks::Add(void* start, std::size_t size, ULONG flag) {
  blocks_.push_back({(std::uintptr_t)start, size, flag, {}});
}

SharedBlock* SharedBlocks::At(const void* start) {
  for (SharedBlock& b : blocks_)
    if (b.start == (std::uintptr_t)start) return &b;
  return nullptr;
}

const SharedBlock* SharedBlocks::Holding(const void* address, std::size_t length) const {
  std::uintptr_t a = (std::uintptr_t)address;
  for (const SharedBlock& b : blocks_) {
    // Written so that a huge length cannot wrap around the address space.
    if (a < b.start || a - b.start > b.size || length > b.size - (a - b.start)) continue;
    return &b;
  }
  return nullptr;
}

void SharedBlocks::Give(SharedBlock* block, PID pid) {
  if (!GivenTo(*block, pid)) block->given.push_back(pid);
}

bool SharedBlocks::GivenTo(const SharedBlock& block, PID pid) {
  return std::find(block.given.begin(), block.given.end(), pid) != block.given.end();
}
