// The test binary never reaches a real desktop: whatever display the shell
// that started it names is forgotten before any test runs, so a test that
// starts PM without a desktop file gets the simulation's sample desktop.
#include <cstdlib>

namespace {
const bool g_displayForgotten = [] {
  unsetenv("DISPLAY");
  unsetenv("TEMBRIAL_BACKEND");
  return true;
}();
}  // namespace
