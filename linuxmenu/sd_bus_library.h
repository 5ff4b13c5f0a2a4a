// sd-bus, loaded from libsystemd when the first menu of a run is read (or a
// run asks KWin for its windows) rather than when the program starts: a run
// that needs no bus never loads it (nor the libraries that it pulls in). The
// sd_bus_* functions that the menu reader and the KDE backend call are defined here, each one forwarding to the loaded library;
// before a successful load they fail with -ENOSYS and change nothing.
#pragma once

#include <string>

namespace linuxmenu {

// The library that is loaded: the soname of libsystemd's stable interface.
constexpr const char* kSdBusLibrary = "libsystemd.so.0";

// Loads the library and finds every function that the reader calls, once per
// process; true when they are there, else false with *error saying why (a
// failed load is not tried again).
bool LoadSdBus(std::string* error);

}  // namespace linuxmenu
