// The Windows program links every backend in: it has no backend modules.
#include "backend_module.h"

std::string BackendModuleFile(const char* name) { return std::string("tembrial-") + name + ".dll"; }

bool LoadBackendModule(const char* name, std::string* why) {
  *why = "the " + std::string(name) + " backend is not built into this program";
  return false;
}
