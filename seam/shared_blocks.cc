// Finding a run's shared blocks by their start and by a range inside one.
#include "shared_blocks.h"

#include <algorithm>
#include <cstdlib>

void SharedBlocks::Add(void* start, std::size_t size, ULONG flag) {
  blocks_.push_back({(std::uintptr_t)start, size, flag, {}});
}

// The pointer is into the vector, so it holds only until the next Add or Clear, which may move or
// drop the blocks.
SharedBlock* SharedBlocks::At(const void* start) {
  for (SharedBlock& b : blocks_)
    if (b.start == (std::uintptr_t)start) return &b;
  return nullptr;
}

// For a block at 1000 of 100 bytes, address 1090 leaves 100 - 90 = 10 bytes: length 10 is held, 11
// is not. Length 0 is held even at 1100, the end itself.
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

APIRET AllocPlainBlock(SharedBlocks* blocks, void** base, ULONG cb, ULONG flag) {
  constexpr APIRET kErrorNotEnoughMemory = 8;
  // calloc(0) may give null, which would read as out of memory, so a request for 0 bytes takes
  // one, though the block is booked with size 0.
  void* p = std::calloc(cb ? cb : 1, 1);
  if (!p) return kErrorNotEnoughMemory;
  blocks->Add(p, cb, flag);
  *base = p;
  return NO_ERROR;
}

void FreePlainBlocks(SharedBlocks* blocks) {
  for (const SharedBlock& b : blocks->All()) std::free((void*)b.start);
  blocks->Clear();
}
