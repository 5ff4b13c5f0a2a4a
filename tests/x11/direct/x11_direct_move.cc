// A caller of PM's operations that enumerates no window first, as a program
// that got a handle elsewhere would: moves the window HWND to PM's X Y with
// WinSetWindowPos. Exits 0 when the call succeeded, 1 when it failed, 2 on
// wrong arguments.
//   x11_direct_move HWND X Y
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "pm/pm.h"

namespace {

// The whole of text as a number (0x for hex), or false.
bool Number(const char* text, long* value) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtol(text, &end, 0);
  return errno == 0 && end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  long hwnd = 0, x = 0, y = 0;
  if (argc != 4 || !Number(argv[1], &hwnd) || !Number(argv[2], &x) || !Number(argv[3], &y)) {
    std::fprintf(stderr, "usage: x11_direct_move HWND X Y\n");
    return 2;
  }
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  BOOL moved = WinSetWindowPos((HWND)hwnd, HWND_TOP, (LONG)x, (LONG)y, 0, 0, SWP_MOVE);
  WinDestroyMsgQueue(hmq);
  BOOL ended = WinTerminate(hab);
  return moved && ended ? 0 : 1;
}
