// The "other" processes of the desktop live inside this process, so giving a
// block only records who may write it.
#include "shared_memory.h"

#include <cstdint>
#include <set>
#include <vector>

#include "block_mapping.h"

namespace {

constexpr std::uintptr_t kFirstBlock = 0x20000000;
constexpr std::uintptr_t kBlockStep = 0x10000;

constexpr APIRET kErrorAccessDenied = 5;
constexpr APIRET kErrorNotEnoughMemory = 8;
constexpr APIRET kErrorInvalidParameter = 87;
constexpr APIRET kErrorInvalidAddress = 487;

struct Block {
  std::uintptr_t base;
  std::size_t size;  // bytes mapped
  ULONG cb;          // bytes asked for: the usable range
  ULONG flag;
  std::set<PID> given;
};

std::vector<Block> g_blocks;
std::uintptr_t g_next = kFirstBlock;
bool g_moved = false;

}  // namespace

APIRET AllocSharedBlock(void** base, ULONG cb, ULONG flag) {
  if (!base || cb == 0) return kErrorInvalidParameter;
  std::size_t size = ((std::size_t)cb + 0xFFF) & ~(std::size_t)0xFFF;
  std::size_t span = ((std::size_t)cb + kBlockStep - 1) & ~(kBlockStep - 1);
  bool at_want = false;
  void* got = MapBlock(g_next, size, &at_want);
  if (!got) return kErrorNotEnoughMemory;
  // Elsewhere than its fixed place, a block makes journals differ between runs.
  g_moved = !at_want;
  g_next += span;
  g_blocks.push_back({(std::uintptr_t)got, size, cb, flag, {}});
  *base = got;
  return 0;
}

APIRET GiveSharedBlock(void* base, PID pid) {
  for (Block& b : g_blocks) {
    if (b.base != (std::uintptr_t)base) continue;
    if (!(b.flag & OBJ_GIVEABLE)) return kErrorAccessDenied;
    b.given.insert(pid);
    return 0;
  }
  return kErrorInvalidAddress;
}

bool MayWriteShared(PID pid, const void* address, std::size_t len) {
  std::uintptr_t a = (std::uintptr_t)address;
  for (const Block& b : g_blocks) {
    // Written so that a huge len cannot wrap around the address space.
    if (a < b.base || a - b.base > b.cb || len > b.cb - (a - b.base)) continue;
    return pid == 0 || b.given.count(pid) != 0;
  }
  return false;
}

void ReleaseSharedBlocks() {
  for (const Block& b : g_blocks) UnmapBlock((void*)b.base, b.size);
  g_blocks.clear();
  g_next = kFirstBlock;
  g_moved = false;
}

bool SharedBlocksMoved() { return g_moved; }
