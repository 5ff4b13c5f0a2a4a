// The "other" processes of the desktop live inside this process, so giving a
// block only records who may write it.
#include "shared_memory.h"

#include "block_mapping.h"

namespace {

constexpr std::uintptr_t kBlockStep = 0x10000;

constexpr APIRET kErrorAccessDenied = 5;
constexpr APIRET kErrorNotEnoughMemory = 8;
constexpr APIRET kErrorInvalidParameter = 87;
constexpr APIRET kErrorInvalidAddress = 487;

// The bytes mapped for a block of cb bytes: whole pages.
std::size_t MappedSize(std::size_t cb) { return (cb + 0xFFF) & ~(std::size_t)0xFFF; }

}  // namespace

APIRET AllocSharedBlock(SimBlocks* blocks, void** base, ULONG cb, ULONG flag) {
  if (!base || cb == 0) return kErrorInvalidParameter;
  std::size_t size = MappedSize(cb);
  std::size_t span = ((std::size_t)cb + kBlockStep - 1) & ~(kBlockStep - 1);
  bool at_want = false;
  void* got = MapBlock(blocks->next, size, &at_want);
  if (!got) return kErrorNotEnoughMemory;
  // Elsewhere than its fixed place, a block makes journals differ between runs.
  blocks->moved = !at_want;
  blocks->next += span;
  blocks->book.Add(got, cb, flag);
  *base = got;
  return 0;
}

APIRET GiveSharedBlock(SimBlocks* blocks, void* base, PID pid) {
  SharedBlock* b = blocks->book.At(base);
  if (!b) return kErrorInvalidAddress;
  if (!(b->flag & OBJ_GIVEABLE)) return kErrorAccessDenied;
  SharedBlocks::Give(b, pid);
  return 0;
}

bool MayWriteShared(const SimBlocks& blocks, PID pid, const void* address, std::size_t len) {
  const SharedBlock* b = blocks.book.Holding(address, len);
  return b && (pid == 0 || SharedBlocks::GivenTo(*b, pid));
}

void ReleaseSharedBlocks(SimBlocks* blocks) {
  for (const SharedBlock& b : blocks->book.All()) UnmapBlock((void*)b.start, MappedSize(b.size));
  blocks->book.Clear();
}
