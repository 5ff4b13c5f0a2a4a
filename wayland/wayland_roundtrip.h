// A round trip to the compositor with a deadline: libwayland's own
// wl_display_roundtrip waits for ever on a compositor that does not answer.
#pragma once

#include <string>

struct wl_display;

// How long the compositor gets to answer one round trip.
constexpr int kRoundtripTimeoutMs = 5000;

// Sends what is queued and a sync, and dispatches events until the
// compositor has answered the sync; false with *reason set when it did not
// answer in time or the connection broke.
bool BoundedRoundtrip(wl_display* display, std::string* reason, int timeoutMs = kRoundtripTimeoutMs);
