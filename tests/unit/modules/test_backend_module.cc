// A backend module for the tests of the loading of modules: its table, named
// TEST_MODULE_TABLE, answers every operation with zero. Built with
// TEST_MODULE_BROKEN, it needs a function that nothing defines, as a module
// whose library is missing does.
#include <string>

#include "backend_registry.h"

#ifdef TEST_MODULE_BROKEN
extern "C" void tembrial_test_module_missing_function();
#endif

namespace {

// A run keeps nothing.
struct TestRun : PmRunState {};

PmRun Start(ERRORID*, std::string*) {
#ifdef TEST_MODULE_BROKEN
  tembrial_test_module_missing_function();
#endif
  return std::make_unique<TestRun>();
}

#define PM_OPERATION(prefix, name, result, shown, refusal, window, message, ...) \
  result Test##name(TestRun&, PM_TYPES(__VA_ARGS__)) { return result{}; }
#include "pm/pm_operations.def"

using Serve = PmServe<TestRun>;
const PmBackend kTestBackend = {
    .name = TEST_MODULE_TABLE,
    .Start = Start,
#define PM_OPERATION(prefix, name, ...) .name = Serve::Op<Test##name>,
#include "pm/pm_operations.def"
};

[[maybe_unused]] const bool kRegistered = RegisterPmBackend(&kTestBackend);

}  // namespace
