// Which desktop serves a Wayland session whose compositor offers neither of
// the Wayland backend's interfaces: KWin (its scripting) or GNOME Shell, as
// the session bus says, asked once for both. The bus, and the shell's answer
// to List sent ahead, are handed over (session_handover.h) to the backend
// that serves the run, so that the run has one connection and the backend of
// the other desktop is never loaded.
#pragma once

enum class SessionDesktop {
  kNone,
  kKwin,
  kGnomeShell,
  kNoAddress,  // DBUS_SESSION_BUS_ADDRESS unset: not asked (KWin's own claim finds the user's bus without it)
};

// Opens the session bus and sends at once the question whether org.kde.KWin
// has an owner and List to org.gnome.Shell (whose answer, or the bus's word
// that no one owns that name, tells whether the shell is there); KWin wins.
// For either, the bus (with List's answer for the shell) is left handed over
// for the backend's start; kNone, leaving nothing, when neither is there or
// the bus cannot be had; kNoAddress, asking nothing, without
// DBUS_SESSION_BUS_ADDRESS.
SessionDesktop AskSessionDesktop();
// Closes a session that was handed over and not taken (the backend could not be loaded).
void DropHandedSession();
