// The run's link to KWin over the session bus (sd-bus): the connection,
// bounded in every wait; the run's script, written into a private folder,
// loaded, run and unloaded again; and the exchange of requests and answers
// with it, each answer carrying the run's token and the request's step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pm/pm.h"

// Opens the session bus and finds KWin there, and with askScripting its
// scripting too; false with the error's id and message (no bus, a bus that
// does not greet, no KWin, no scripting). Keeps the connection for KwinStartScript.
bool KwinConnect(bool askScripting, ERRORID* id, std::string* message);
// Has KWin load and run the run's script and waits for its first answer,
// the windows' report; false with the error's id and message, after
// unloading whatever was loaded.
bool KwinStartScript(std::string* report, ERRORID* id, std::string* message);
// Sends one request to the script and waits for its answer; false with the
// error recorded when none came in time (later requests then fail at once).
bool KwinRequest(const std::string& request, std::string* answer);
// Asks KWin ahead, all at once, whether each window is maximized, for the
// first KwinMaximized of each.
void KwinAskMaximized(const std::vector<std::string>& ids);
// Asks KWin whether the window with that id is maximized in each direction
// (the answer asked ahead, once, else a new question); false, with the error
// recorded, when KWin did not answer.
bool KwinMaximized(const std::string& id, bool* horizontal, bool* vertical);
// The process id of KWin, 0 when it is not known.
std::uint32_t KwinProcess();
// Ends the run's script (unloaded in KWin, its folder removed) and closes the connection. Safe to call twice.
void KwinDisconnect();
