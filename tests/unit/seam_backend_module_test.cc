// The backends built as modules: a module is loaded when its backend is
// chosen and not before, and a module that is missing, broken or serves
// another backend fails the choice with a reason. The test modules
// (modules/test_backend_module.cc) are built beside this program, where the
// loader looks first.
#include <gtest/gtest.h>

#ifdef TEMBRIAL_TEST_MODULES
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "backend_choice.h"
#include "backend_module.h"
#include "backend_registry.h"
#include "error_record.h"

namespace {

// The tests' modules claim no run: the other tests' choices stay as they are.
PmClaim NoClaim() { return PmClaim::kNone; }

// The path of the module of that name beside this program.
std::string ModulePath(const char* name) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
  return path.substr(0, path.rfind('/') + 1) + BackendModuleFile(name);
}

bool Loaded(const char* name) {
  void* handle = dlopen(ModulePath(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);  // only the reference that RTLD_NOLOAD took
  return handle != nullptr;
}

// A module is loaded by the choice of its backend, not by its registration
// or its claim, and its table is the one chosen.
TEST(BackendModule, LoadedWhenChosen) {
  RegisterPmBackendModule("modgood", NoClaim);
  EXPECT_TRUE(HasPmBackend("MODGOOD"));
  PmClaim claim;
  ClaimingPmBackend(&claim);
  EXPECT_FALSE(Loaded("modgood"));
  setenv("TEMBRIAL_BACKEND", "ModGood", 1);
  ERRORID id = 0;
  std::string message;
  const PmBackend* chosen = ChooseBackend(&id, &message);
  unsetenv("TEMBRIAL_BACKEND");
  ASSERT_NE(chosen, nullptr) << message;
  EXPECT_STREQ(chosen->name, "modgood");
  EXPECT_TRUE(Loaded("modgood"));
  EXPECT_EQ(FindPmBackend("modgood"), chosen);
}

// A chosen backend whose module cannot serve it: the run's start error says why.
TEST(BackendModule, ModulesThatCannotServe) {
  struct Case {
    const char* name;
    std::string start, end;
  };
  const Case cases[] = {
      // Not built: looked for beside the program, then in the installed folder.
      {"modabsent", "The modabsent backend's module \"", "/tembrial-modabsent.so\" is not installed (nor beside the program)"},
      // Its table is another backend's.
      {"modmisnamed", "The modmisnamed backend's module tembrial-modmisnamed.so serves no backend of that name", ""},
      // It needs what nothing defines: the loader's reason, after the module's path.
      {"modbroken", "The modbroken backend's module \"" + ModulePath("modbroken") + "\" cannot be loaded: ",
       "undefined symbol: tembrial_test_module_missing_function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegisterPmBackendModule(c.name, NoClaim);
    setenv("TEMBRIAL_BACKEND", c.name, 1);
    ERRORID id = 0;
    std::string message;
    EXPECT_EQ(ChooseBackend(&id, &message), nullptr);
    unsetenv("TEMBRIAL_BACKEND");
    EXPECT_EQ(id, kErrBackendModule);
    EXPECT_EQ(message.rfind(c.start, 0), 0u) << message;
    ASSERT_GE(message.size(), c.end.size());
    EXPECT_EQ(message.substr(message.size() - c.end.size()), c.end) << message;
    // A failed load is not tried again: the same reason, and still no table.
    std::string again;
    EXPECT_EQ(FindPmBackend(c.name, &again), nullptr);
    EXPECT_EQ(again, message);
  }
}

}  // namespace
#endif
