// The compositor's globals read straight off the Wayland socket, without
// libwayland: the probe only needs to know whether one interface is
// announced, which two requests and a few events tell. The reader takes the
// compositor's bytes as they come and trusts none of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The largest message that the reader takes, libwayland's own limit.
constexpr std::size_t kWireMessageMax = 4096;

// What the events read so far said.
struct RegistryScan {
  bool foreignToplevel = false;  // zwlr_foreign_toplevel_manager_v1 was announced
  bool done = false;             // the sync's callback is done: every global has been announced
  int fault = 0;                 // errno-style cause when the compositor broke the protocol (ends the read)
};

// The two requests, in the client's byte order: wl_display.get_registry
// (the registry as object 2) and wl_display.sync (the callback as object 3).
std::size_t RegistryRequests(std::uint8_t out[24]);
// Reads the whole messages at the start of bytes[0, size) into *scan and
// returns how many bytes they took; a partial message is left for more
// bytes. Stops at the first fault (scan->fault set); keeps reading after
// the callback's done, as a client that dispatches what it received does.
std::size_t ScanRegistryEvents(const std::uint8_t* bytes, std::size_t size, RegistryScan* scan);
// Sends the requests on the connected socket fd (closed in every case) and
// reads the events until the callback's done, within timeoutMs: false with
// *reason set when the compositor did not answer in time, broke the
// protocol or the connection broke.
bool ReadRegistry(int fd, int timeoutMs, bool* foreignToplevel, std::string* reason);
