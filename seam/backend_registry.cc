// The table of the backends that registered.
#include "backend_registry.h"

namespace {

// A program holds a handful of backends.
constexpr int kMaxBackends = 8;
struct Registry {
  const PmBackend* backends[kMaxBackends];
  int count;
};
// Filled while the program loads, before any run: a function's static, so
// that it is ready whichever backend registers first.
Registry& Backends() {
  static Registry registry{};
  return registry;
}

}  // namespace

bool RegisterPmBackend(const PmBackend* backend) {
  Registry& r = Backends();
  if (r.count < kMaxBackends) r.backends[r.count++] = backend;
  return true;
}

bool SamePmBackendName(const char* name, const char* wanted) {
  for (; *name && *wanted; ++name, ++wanted) {
    char w = *wanted >= 'A' && *wanted <= 'Z' ? (char)(*wanted - 'A' + 'a') : *wanted;
    if (w != *name) return false;
  }
  return *name == *wanted;
}

const PmBackend* FindPmBackend(const char* name) {
  const Registry& r = Backends();
  for (int i = 0; i < r.count; ++i)
    if (SamePmBackendName(r.backends[i]->name, name)) return r.backends[i];
  return nullptr;
}

const PmBackend* PmBackendAt(int i) {
  const Registry& r = Backends();
  return i >= 0 && i < r.count ? r.backends[i] : nullptr;
}

const PmBackend* ClaimingPmBackend(PmClaim* claim) {
  const Registry& r = Backends();
  const PmBackend* best = nullptr;
  *claim = PmClaim::kNone;
  for (int i = 0; i < r.count; ++i) {
    PmClaim c = r.backends[i]->Claims ? r.backends[i]->Claims() : PmClaim::kNone;
    if (c > *claim) {
      *claim = c;
      best = r.backends[i];
    }
  }
  return best;
}
