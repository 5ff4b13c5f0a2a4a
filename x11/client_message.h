// How a PM message posted by TEMBRIAL reaches an X11 program: a ClientMessage
// event sent to the target window (to the client that created it), of type
// _TEMBRIAL_PM_MESSAGE, format 32, with these five 32-bit data words:
//
//   data.l[0]  the PM message id (msg)
//   data.l[1]  the first parameter (mp1), its low 32 bits
//   data.l[2]  the second parameter (mp2), its low 32 bits
//   data.l[3]  the process id of the TEMBRIAL run that posted it
//   data.l[4]  0 (reserved)
//
// A program that wants TEMBRIAL's messages interns the atom and looks for
// that type among its ClientMessage events. CLOSE is not sent this way: it
// is the window's own close request (WM_DELETE_WINDOW, or the window
// manager's _NET_CLOSE_WINDOW).
#pragma once

#include <cstdint>

// The atom's name.
constexpr const char* kPmMessageAtom = "_TEMBRIAL_PM_MESSAGE";
// Indexes of the data words.
constexpr int kPmMessageId = 0;
constexpr int kPmMessageParam1 = 1;
constexpr int kPmMessageParam2 = 2;
constexpr int kPmMessageSender = 3;
