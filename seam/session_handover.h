// The session bus that one backend's start opened to find out which desktop
// serves the run, handed to the backend that it hands the run to, with the
// answer that it asked ahead for that backend, so that the run has one
// connection and asks nothing twice. Both are sd-bus objects, opaque here.
#pragma once

struct HandedSession {
  void* bus = nullptr;          // a connected, greeted sd_bus
  void* firstAnswer = nullptr;  // a ref'd sd_bus_message for the taker, or null
  // For KWin's backend, the two questions it would ask next, sent with the
  // first: the bus's answer to GetNameOwner of org.kde.KWin, and KWin's to
  // Introspect of its /Scripting (each a ref'd sd_bus_message, an error one
  // included; null when it did not come within that question's wait), and
  // whether they were asked at all.
  bool kwinAsked = false;
  void* kwinOwner = nullptr;
  void* kwinScripting = nullptr;
};

// Leaves the session for the one call to the next backend (its claim or its
// start) that takes it into its run's state; the caller takes back and
// closes what that call left, so that the slot holds nothing after it.
void HandSessionOver(const HandedSession& session);
// The session left for this start, which the caller owns from now on; empty when none was left.
HandedSession TakeHandedSession();
