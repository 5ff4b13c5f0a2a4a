// The round trip: a wl_display.sync, and events read with poll() against
// one deadline until its callback is done.
#include "wayland_roundtrip.h"

#include <poll.h>

#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

// The data pointer is the address of BoundedRoundtrip's local flag, so the callback must not
// outlive that call.
void SyncDone(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }
const wl_callback_listener kSyncListener = {SyncDone};

// An errno of 0 is replaced by EPIPE, so that the reason never reads as a success.
std::string Broke() { return std::string("the connection broke (") + std::strerror(errno ? errno : EPIPE) + ")"; }

}  // namespace

bool BoundedRoundtrip(wl_display* display, std::string* reason, int timeoutMs) {
  // Fixed once, so interrupted polls and unrelated events all use up the same time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool done = false;
  wl_callback* sync = wl_display_sync(display);
  wl_callback_add_listener(sync, &kSyncListener, &done);
  int fd = wl_display_get_fd(display);
  bool ok = true;
  while (!done) {
    // Nonzero means that events are still queued: they are dispatched first, which may already set
    // done, and then the loop tries again.
    if (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0) {
        *reason = Broke();
        ok = false;
        break;
      }
      continue;
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      *reason = Broke();
      ok = false;
      break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p = {fd, POLLIN, 0};
    int r = left > 0 ? poll(&p, 1, (int)left) : 0;
    // A passed deadline skips poll and gives 0, the same as a poll that timed out. The announced
    // read must be cancelled before leaving or retrying.
    if (r <= 0) {
      wl_display_cancel_read(display);
      if (r < 0 && errno == EINTR) continue;
      *reason = "the compositor did not answer in time";
      ok = false;
      break;
    }
    // Reading only queues the events; dispatching them is what runs SyncDone.
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
      *reason = Broke();
      ok = false;
      break;
    }
  }
  wl_callback_destroy(sync);
  return ok;
}
