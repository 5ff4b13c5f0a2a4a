// The loading of a backend's module (backend_module.h).
#include "backend_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "path_text.h"

namespace {

// The programs' folder, from the kernel's link to the running program; empty
// when it cannot be read (no /proc).
std::string ProgramFolder() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string folder(path, static_cast<std::size_t>(n));
  std::size_t slash = folder.rfind('/');
  return slash == std::string::npos ? "" : folder.substr(0, slash + 1);
}

// The module folder relative to the programs' folder, from the build.
#ifndef TEMBRIAL_MODULE_FOLDER
#define TEMBRIAL_MODULE_FOLDER "../lib/tembrial"
#endif

}  // namespace

std::string BackendModuleFile(const char* name) { return std::string("tembrial-") + name + ".so"; }

bool LoadBackendModule(const char* name, std::string* why) {
  std::string folder = ProgramFolder();
  std::string file = BackendModuleFile(name);
  if (folder.empty()) {
    *why = "The " + std::string(name) + " backend's module " + file +
           " cannot be found: the program's own path cannot be read from /proc/self/exe";
    return false;
  }
  // Beside the program first (a build folder holds both), then the installed folder.
  const std::string candidates[] = {folder + file, folder + TEMBRIAL_MODULE_FOLDER "/" + file};
  for (const std::string& path : candidates) {
    if (access(path.c_str(), F_OK) != 0) continue;
    // Every symbol is bound now, so that a missing one fails here and not in the middle of a run.
    if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return true;
    const char* error = dlerror();
    std::string reason = error ? error : "unknown error";
    // The loader's message starts with the path that the message names already.
    if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
    *why = FileMessage("The " + std::string(name) + " backend's module ", path, " cannot be loaded: " + reason);
    return false;
  }
  *why = FileMessage("The " + std::string(name) + " backend's module ", candidates[1],
                     " is not installed (nor beside the program)");
  return false;
}
