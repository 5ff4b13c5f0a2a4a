// The JavaScript that one run has KWin load: it reports the windows, then
// asks the run for each request over the session bus and answers it. Its
// source holds nothing but the run's unique bus name and its token, a
// number: every window text and every argument travels as data.
#pragma once

#include <cstdint>
#include <string>

// The object and interface on the run's connection that the script calls.
constexpr const char* kRunObjectPath = "/org/tembrial/KWinRun";
constexpr const char* kRunInterface = "org.tembrial.KWinRun";
// The most bytes of a title that the script reports.
constexpr std::size_t kMaxCaptionBytes = 4096;

// Whether the text can be a unique bus name (":" then letters, digits, "." "_" "-"), the only text the script holds.
bool IsUniqueBusName(const std::string& name);
// The script's source for the run whose connection is busName and whose
// token is token; empty when busName is not a unique bus name.
std::string KwinScriptSource(const std::string& busName, std::uint64_t token);
