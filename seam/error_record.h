// PM's last error, one record per process whichever backend serves the run.
// A backend records an error when a call fails for a reason PM reports; a
// zero that is an answer records nothing. WinGetErrorInfo hands the record
// out (laid out as ERRINFO) and clears it.
#pragma once

#include <string>

#include "pm/pm.h"

// Errors that more than one backend raises, with their fixed messages.
constexpr ERRORID kErrInvalidWindow = 0x1001;  // "Invalid window handle"
constexpr ERRORID kErrInvalidEnum = 0x1002;    // "Invalid enumeration handle"
constexpr ERRORID kErrOutOfRange = 0x1003;     // "Parameter out of range"
// The run's files: a desktop file or journal that cannot be used.
constexpr ERRORID kErrDesktopFile = 0x1F01;
// TEMBRIAL_BACKEND names no backend of this program.
constexpr ERRORID kErrNoBackend = 0x1F02;
// The module of the backend that serves the run cannot be loaded.
constexpr ERRORID kErrBackendModule = 0x1F03;
// Each backend keeps its own ids in a range of its own: the simulation
// 0x1000-0x1FFF (above), X11 0x2000-0x2FFF, Win32 0x3000-0x3FFF, Wayland
// 0x4000-0x4FFF, KDE 0x5000-0x5FFF, GNOME 0x6000-0x6FFF.

// Replaces the last error.
void RecordPmError(ERRORID id, const std::string& message);
// Records the invalid-window error with its fixed message.
void RecordInvalidWindow();
// Records the parameter-out-of-range error with its fixed message.
void RecordOutOfRange();
// Forgets the last error (a new run starts with none).
void ClearPmError();
// Whether an error is recorded, and which (for tests and backends).
bool PeekPmError(ERRORID* id, std::string* message);
