// The table of the backends that registered.
#include "backend_registry.h"

#include "backend_module.h"
#include "session_handover.h"

namespace {

// A backend of the program: its table (from the start when it is linked in,
// once its module is loaded otherwise) and the claim that the program makes
// for it (null: the table's own Claims).
struct Entry {
  const char* name;
  const PmBackend* table;
  PmClaim (*claims)();
  bool tried;  // its module was loaded, or failed to load (it is not tried again)
  std::string loadError;
};

// A program holds a handful of backends (and its tests a few of their own).
constexpr int kMaxBackends = 16;
struct Registry {
  Entry backends[kMaxBackends];
  int count;
};
// Filled while the program loads, before any run: a function's static, so
// that it is ready whichever backend registers first.
Registry& Backends() {
  static Registry registry{};
  return registry;
}

Entry* Find(const char* name) {
  Registry& r = Backends();
  for (int i = 0; i < r.count; ++i)
    if (SamePmBackendName(r.backends[i].name, name)) return &r.backends[i];
  return nullptr;
}

void Add(const char* name, const PmBackend* table, PmClaim (*claims)()) {
  Registry& r = Backends();
  if (r.count < kMaxBackends) {
    r.backends[r.count] = Entry{name, table, claims, false, {}};
    ++r.count;
  }
}

}  // namespace

// The table and the claim fill one entry in either order: a backend whose
// library a build links in registers both while the program loads.
bool RegisterPmBackend(const PmBackend* backend) {
  Entry* e = Find(backend->name);
  if (!e) Add(backend->name, backend, nullptr);
  else if (!e->table) e->table = backend;
  return true;
}

bool RegisterPmBackendModule(const char* name, PmClaim (*claims)()) {
  Entry* e = Find(name);
  if (!e) Add(name, nullptr, claims);
  else if (!e->claims) e->claims = claims;
  return true;
}

bool SamePmBackendName(const char* name, const char* wanted) {
  for (; *name && *wanted; ++name, ++wanted) {
    char w = *wanted >= 'A' && *wanted <= 'Z' ? (char)(*wanted - 'A' + 'a') : *wanted;
    if (w != *name) return false;
  }
  return *name == *wanted;
}

const char* PmBackendNameAt(int i) {
  const Registry& r = Backends();
  return i >= 0 && i < r.count ? r.backends[i].name : nullptr;
}

bool HasPmBackend(const char* name) { return Find(name) != nullptr; }

const char* ClaimingPmBackend(PmClaim* claim) {
  const Registry& r = Backends();
  const char* best = nullptr;
  *claim = PmClaim::kNone;
  for (int i = 0; i < r.count; ++i) {
    const Entry& e = r.backends[i];
    // A module's claim is the program's to decide, so that asking loads nothing.
    PmClaim (*claims)() = e.claims ? e.claims : e.table->Claims;
    PmClaim c = claims ? claims() : PmClaim::kNone;
    if (c > *claim) {
      *claim = c;
      best = e.name;
    }
  }
  return best;
}

const PmBackend* FindPmBackend(const char* name, std::string* why) {
  Entry* e = Find(name);
  if (!e) {
    if (why) *why = "no backend named " + std::string(name);
    return nullptr;
  }
  if (!e->table && !e->tried) {
    e->tried = true;
    // The module's table file registers the table while the module loads.
    if (LoadBackendModule(e->name, &e->loadError) && !e->table)
      e->loadError = "The " + std::string(e->name) + " backend's module " + BackendModuleFile(e->name) +
                     " serves no backend of that name";
  }
  if (!e->table && why) *why = e->loadError;
  return e->table;
}

// Kept here, in a part of the seam that every program links, so that the
// modules, which alone call it, find it in the program.
namespace {

HandedSession g_handed;

}  // namespace

void HandSessionOver(HandedSession session) { g_handed = session; }

HandedSession TakeHandedSession() {
  HandedSession taken = g_handed;
  g_handed = HandedSession{};
  return taken;
}
