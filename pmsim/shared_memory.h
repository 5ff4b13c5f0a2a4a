// Shared memory blocks of the simulation: made for the program (process 0),
// given to processes of the desktop, and checked before a menu writes into one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pm/pm.h"
#include "shared_blocks.h"

// The blocks of one run, and where the next one goes.
struct SimBlocks {
  SharedBlocks book;
  std::uintptr_t next = 0x20000000;
  bool moved = false;  // the last block could not be mapped at its fixed address
};

// Maps a block of cb bytes; the n-th block of a run lies at 0x20000000 + n * 64 KiB
// (larger blocks take as many 64 KiB steps as they need), so journals are the
// same in every run. Returns 0 or the rc.
APIRET AllocSharedBlock(SimBlocks* blocks, void** base, ULONG cb, ULONG flag);

// Lets pid write into the block that begins at base; 0 or the rc. The caller
// has checked that pid owns a window.
APIRET GiveSharedBlock(SimBlocks* blocks, void* base, PID pid);

// Whether process pid may write len bytes at address: the whole range lies in
// one block that was given to pid (process 0, the program, may write its own blocks).
bool MayWriteShared(const SimBlocks& blocks, PID pid, const void* address, std::size_t len);

// Unmaps every block of the run.
void ReleaseSharedBlocks(SimBlocks* blocks);
