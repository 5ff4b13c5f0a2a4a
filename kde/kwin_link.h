// The run's link to KWin over the session bus (sd-bus): the connection,
// bounded in every wait; the run's script, written into a private folder,
// loaded, run and unloaded again; and the exchange of requests and answers
// with it, each answer carrying the run's token and the request's step.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pm/pm.h"

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

// One window's maximized state, asked ahead of its use.
struct KwinMaxState {
  bool done = false, failed = false, horizontal = false, vertical = false;
  std::string why;
  sd_bus_slot* slot = nullptr;
};

// The link of one run (held by the run's state, at a fixed address: the bus
// calls back into it).
struct KwinLink {
  sd_bus* bus = nullptr;
  sd_bus_slot* object = nullptr;
  std::string kwin;        // KWin's unique name: the only sender the run listens to
  std::uint32_t kwinPid = 0;
  std::uint64_t token = 0;
  std::string plugin;      // the script's name in KWin, the run's own
  bool loadAsked = false;  // loadScript was sent: unload on the way out
  std::string folder, file;
  sd_bus_message* pending = nullptr;  // the script's Work call, answered with the next request
  std::uint64_t expectedStep = 0;
  bool answered = false;
  std::string answer;
  bool dead = false;       // an answer did not come: no more requests in this run
  bool pidAsked = false;
  // Maximized states asked ahead for a dump, each taken once (std::map: its entries stay where they are).
  std::map<std::string, KwinMaxState> ahead;
};


// Opens the session bus and finds KWin there, and with askScripting its
// scripting too; false with the error's id and message (no bus, a bus that
// does not greet, no KWin, no scripting). Keeps the connection for KwinStartScript.
bool KwinConnect(KwinLink& link, bool askScripting, ERRORID* id, std::string* message);
// Has KWin load and run the run's script and waits for its first answer,
// the windows' report; false with the error's id and message, after
// unloading whatever was loaded.
bool KwinStartScript(KwinLink& link, std::string* report, ERRORID* id, std::string* message);
// Sends one request to the script and waits for its answer; false with the
// error recorded when none came in time (later requests then fail at once).
bool KwinRequest(KwinLink& link, const std::string& request, std::string* answer);
// Asks KWin ahead, all at once, whether each window is maximized, for the
// first KwinMaximized of each.
void KwinAskMaximized(KwinLink& link, const std::vector<std::string>& ids);
// Asks KWin whether the window with that id is maximized in each direction
// (the answer asked ahead, once, else a new question); false, with the error
// recorded, when KWin did not answer.
bool KwinMaximized(KwinLink& link, const std::string& id, bool* horizontal, bool* vertical);
// The process id of KWin, 0 when it is not known.
std::uint32_t KwinProcess(KwinLink& link);
// Ends the run's script (unloaded in KWin, its folder removed) and closes the connection. Safe to call twice.
void KwinDisconnect(KwinLink& link);
