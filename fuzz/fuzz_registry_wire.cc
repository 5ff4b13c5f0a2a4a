// Fuzz target: the Wayland backend's reader of a compositor's registry
// events, on any bytes the compositor may send. It must never read past what
// it was given, must take only whole messages, and must read the same from
// the bytes in two pieces as in one (a compositor's answer comes as it will).
//
// Input: byte 0 chooses where the rest is cut in two; the rest is the
// compositor's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "registry_wire.h"

namespace {

[[noreturn]] void Fail(const char* what, std::size_t size) {
  std::fprintf(stderr, "fuzz_registry_wire: %s (%zu bytes)\n", what, size);
  std::abort();
}

bool Same(const RegistryScan& a, const RegistryScan& b) {
  return a.fault == b.fault && a.done == b.done && a.foreignToplevel == b.foreignToplevel;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // An exact-size heap copy, so that reading past the bytes shows.
  std::size_t n = size - 1;
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  RegistryScan whole;
  std::size_t used = ScanRegistryEvents(bytes.data(), n, &whole);
  if (used > n) Fail("took more bytes than it was given", n);
  if (!whole.fault && n - used >= 8) {
    // What is left unread must be one partial message.
    std::uint32_t word;
    std::memcpy(&word, bytes.data() + used + 4, 4);
    if ((word >> 16) <= n - used) Fail("left a whole message unread", n);
  }
  // In two pieces, as ReadRegistry takes them: the first piece's whole
  // messages, then what was left of it with the rest.
  std::size_t cut = n == 0 ? 0 : data[0] % (n + 1);
  RegistryScan pieces;
  std::size_t first = ScanRegistryEvents(bytes.data(), cut, &pieces);
  if (first > cut) Fail("took more of the first piece than it was given", n);
  if (!pieces.fault) {
    std::size_t second = ScanRegistryEvents(bytes.data() + first, n - first, &pieces);
    if (first + second != used && !whole.fault) Fail("took other bytes in two pieces", n);
  }
  // A fault ends the read: what came after it is never taken.
  if (!whole.fault && !Same(whole, pieces)) Fail("read differently in two pieces", n);
  if (whole.fault && pieces.fault != whole.fault) Fail("faulted differently in two pieces", n);
  return 0;
}
