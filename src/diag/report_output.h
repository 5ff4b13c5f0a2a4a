// The report on standard output: kept whole or known to be lost. While PM
// runs, a report that goes to a pipe or a file is held in the program's own
// buffer and written out only once PM has ended (the desktop saved), so that
// a reader that is slow or gone never holds up the desktop or costs a change.
#pragma once

// Exit code of a run that the platform failed: PM did not start, the desktop
// or the journal did not keep what the run did, or the report was lost.
#define EXIT_PLATFORM_FAILED 200

// Size of the buffer that holds the report while PM runs. Pages that the
// report never reaches cost no memory.
#define REPORT_BUFFER_SIZE (16 * 1024 * 1024)

// Prepares standard output before the run opens any file: makes descriptors
// 0, 1 and 2 open (on /dev/null where one is closed, so that no file of the
// run takes their place; a closed standard output means a lost report),
// makes a cut pipe or a file size limit a failed write rather than the end
// of the process, and holds the report when standard output is no terminal.
void PrepareReportOutput(void);

// True when standard output was found to be a terminal (a console on
// Windows) by PrepareReportOutput: its user's screen, which another
// program's text must not control (see diag/shown_text.h).
bool ReportToTerminal(void);

// True when the report can no longer reach its reader: an earlier write
// failed, or the reader of the pipe, socket or terminal is gone. Asked
// without waiting; a true answer is kept.
bool ReportReaderGone(void);

// Writes out and closes standard output; returns code, or
// EXIT_PLATFORM_FAILED when any of the report was lost.
int FinishReportOutput(int code);
