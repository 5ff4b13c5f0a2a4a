// Blocks are anonymous private mappings: the "other" processes of the desktop
// live inside this process, so giving a block only records who may write it.
#include "shared_memory.h"

#include <cstdint>
#include <set>
#include <sys/mman.h>
#include <vector>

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
  void* want = (void*)g_next;
  void* got = mmap(want, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  // Kernels without MAP_FIXED_NOREPLACE treat the address as a hint and may place it elsewhere.
  if (got != MAP_FAILED && got != want) {
    munmap(got, size);
    got = MAP_FAILED;
  }
  g_moved = got == MAP_FAILED;
  if (got == MAP_FAILED) {
    // The fixed place is taken: any address will do, but journals then differ between runs.
    got = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (got == MAP_FAILED) return kErrorNotEnoughMemory;
  }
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
  for (const Block& b : g_blocks) munmap((void*)b.base, b.size);
  g_blocks.clear();
  g_next = kFirstBlock;
  g_moved = false;
}

bool SharedBlocksMoved() { return g_moved; }
