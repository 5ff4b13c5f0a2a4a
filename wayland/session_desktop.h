// Which desktop serves a Wayland session whose compositor offers neither of
// the Wayland backend's interfaces: KWin (its scripting) or GNOME Shell, as
// the session bus says, asked once for both. The bus, and the shell's answer
// to List sent ahead, are handed over (session_handover.h) to the backend
// that serves the run, so that the run has one connection and the backend of
// the other desktop is never loaded.
#pragma once

#include "session_handover.h"

enum class SessionDesktop {
  kNone,
  kKwin,
  kGnomeShell,
  kNoAddress,  // DBUS_SESSION_BUS_ADDRESS unset: not asked (KWin's own claim finds the user's bus without it)
};

// Opens the session bus and sends at once the question whether org.kde.KWin
// has an owner and List to org.gnome.Shell (whose answer, or the bus's word
// that no one owns that name, tells whether the shell is there); KWin wins.
// For either, the bus (with List's answer for the shell) goes to *session,
// the caller's to hand over to the backend's start; kNone, leaving nothing,
// when neither is there or the bus cannot be had; kNoAddress, asking
// nothing, without DBUS_SESSION_BUS_ADDRESS.
SessionDesktop AskSessionDesktop(HandedSession* session);
// Closes a session that was handed over and not taken (the backend could not
// be loaded, or took none), and the seam's slot is empty after it.
void DropHandedSession();
// Closes a session that was never handed over.
void DropSession(HandedSession* session);
// Hands the session over (HandSessionOver) for the one call to another
// backend that takes it (its claim or start), makes that call, and closes
// what the call left untaken, so that nothing of the run stays in the seam's
// slot after the call.
template <typename Call>
auto HandSessionTo(HandedSession* session, Call call) {
  HandSessionOver(*session);
  *session = HandedSession{};
  auto result = call();
  DropHandedSession();
  return result;
}
