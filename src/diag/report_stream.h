// What the report on standard output needs of the system it runs on: the
// POSIX form in report_stream.cc, Windows' in report_stream_win32.cc. The
// rules that both share (what a closed descriptor or a failed write means
// for the report) are report_output.cc's.
#pragma once

// True when the standard descriptor fd has no file behind it.
bool StandardDescriptorClosed(int fd);

// Opens the null device on the closed descriptor fd; false when that cannot be done.
bool OpenNullDevice(int fd);

// Readies standard output for the report once descriptors 0-2 are open:
// true when it is a terminal (a console on Windows), whose user watches the
// lines as they come, so that no buffer may hold them back.
bool PrepareReportStream(void);

// True when the reader of standard output is seen to be gone, asked without
// waiting; a failed write of the stream is the caller's to see.
bool ReportStreamReaderGone(void);

// Ends what PrepareReportStream began, after standard output was closed;
// false when some of the report did not reach its reader.
bool FinishReportStream(void);
