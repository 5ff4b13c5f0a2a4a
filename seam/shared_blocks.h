// The shared-memory blocks of a run as every backend books them: where each
// begins, the bytes it offers, its flags, and the processes it was given to.
// Making and freeing the memory stays the backend's own (fixed addresses in
// the simulation, pages on Windows, plain memory on X11).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pm/pm.h"

// One block: start..start+size is what a process given it may write.
struct SharedBlock {
  std::uintptr_t start;
  std::size_t size;        // the bytes asked for
  ULONG flag;              // the flags it was made with (OBJ_GIVEABLE, ...)
  std::vector<PID> given;  // the processes it was given to
};

// The blocks made in one run.
class SharedBlocks {
 public:
  // Books a block of size bytes made at start.
  void Add(void* start, std::size_t size, ULONG flag);
  // The block that begins at start, or null.
  SharedBlock* At(const void* start);
  // The block that holds all length bytes at address, or null.
  const SharedBlock* Holding(const void* address, std::size_t length) const;
  // Records that pid was given the block (once, however often it is given).
  static void Give(SharedBlock* block, PID pid);
  // Whether the block was given to pid.
  static bool GivenTo(const SharedBlock& block, PID pid);
  // Every block, in the order they were made.
  const std::vector<SharedBlock>& All() const { return blocks_; }
  // Forgets every block (the backend has freed them).
  void Clear() { blocks_.clear(); }

 private:
  std::vector<SharedBlock> blocks_;
};

// For a backend whose blocks no other process ever writes (X11, Wayland):
// a block of plain zeroed memory of any size asked for, booked in blocks.
// 0, or ERROR_NOT_ENOUGH_MEMORY (8).
APIRET AllocPlainBlock(SharedBlocks* blocks, void** base, ULONG cb, ULONG flag);
// Frees the plain blocks of AllocPlainBlock and forgets them.
void FreePlainBlocks(SharedBlocks* blocks);
