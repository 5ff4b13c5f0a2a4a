// The run's link to TEMBRIAL's extension inside GNOME Shell: the session bus
// (the one that the exported menus' reader opens, so that a run has one
// connection), the shell's name on it, and the calls of the interface at
// /org/tembrial/Windows, each bounded in its wait. A call's failure is
// recorded as the PM error that says why; a shell that did not answer in
// time is not asked again in the run.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pm/pm.h"
#include "session_bus.h"
#include "shell_interface.h"
#include "shell_windows.h"

// The interface's version that this program speaks.
constexpr std::uint32_t kShellInterfaceVersion = 1;

struct ShellLink {
  sd_bus* bus = nullptr;         // the run's session bus (linuxmenu's), null before ShellFind
  std::string shell;             // org.gnome.Shell's unique name: every call goes there
  std::uint32_t shellPid = 0;    // the shell's process, asked once
  bool pidAsked = false;
  bool dead = false;             // a call went unanswered: the rest of the run fails at once
  sd_bus_message* firstList = nullptr;  // List's answer as ShellFind took it (ref'd), for the run's first ShellList
  bool firstListLate = false;    // ShellFind's List went unanswered
  linuxmenu::MenuReads reads;    // the bus's own: closed with linuxmenu::EndMenuReads at the run's end
};

// Takes the session bus that the Wayland backend's start handed over, with
// the shell's answer to the List that it sent ahead, else opens the bus and
// finds org.gnome.Shell on it by asking it for List at once (the answer is
// kept for the first ShellList); false with the error's id and message (no
// bus, no shell).
bool ShellFind(ShellLink* link, ERRORID* id, std::string* message);
// Asks List and reads its answer into the desktop; false with the error's
// id and message: the extension missing (*noExtension set), another
// version, no answer in time, an answer that cannot be read.
bool ShellList(ShellLink* link, ShellDesktop* desktop, bool* noExtension, ERRORID* id, std::string* message);
// Calls a method of the interface and waits for its answer (at most
// waitUsec); false with the PM error recorded: the invalid-window error for
// a window that the shell no longer lists, the extension's refusal with its
// reason, no answer in time.
bool ShellCall(ShellLink* link, const char* member, const linuxmenu::Arguments& arguments, std::uint64_t waitUsec,
               linuxmenu::Reply* reply);
// Sends one call for each arguments' filler at once and then reads their
// answers (at most waitUsec for all): one pass over the bus for many
// windows. ok[i] tells whether call i was answered; the first failure's
// error is recorded.
void ShellCallEach(ShellLink* link, const char* member, const std::vector<linuxmenu::Arguments>& calls,
                   std::uint64_t waitUsec, std::vector<linuxmenu::Reply>* replies, std::vector<bool>* ok);
// The shell's process id (asked of the bus once), 0 when it is not known.
std::uint32_t ShellProcess(ShellLink* link);
// Forgets the link (and an answer that it kept); the bus itself is closed with linuxmenu::EndMenuReads(link->reads).
void ShellForget(ShellLink* link);
