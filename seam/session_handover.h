// The session bus that one backend's start opened to find out which desktop
// serves the run, handed to the backend that it hands the run to, with the
// answer that it asked ahead for that backend, so that the run has one
// connection and asks nothing twice. Both are sd-bus objects, opaque here.
#pragma once

struct HandedSession {
  void* bus = nullptr;          // a connected, greeted sd_bus
  void* firstAnswer = nullptr;  // a ref'd sd_bus_message for the taker, or null
};

// Leaves the session for the next backend to start (one at a time: a session
// left earlier and never taken is the caller's to have taken back first).
void HandSessionOver(HandedSession session);
// The session left for this start, which the caller owns from now on; empty when none was left.
HandedSession TakeHandedSession();
