// The form in which a message names a file: whole when it fits, else
// shortened in the middle, so that what is wrong with the file (which follows
// the name) is never the part that is cut away.
#pragma once

#include <cstddef>
#include <string>

// The longest PM error message that the program shows whole: its error text
// holds 299 bytes, of which the id prefix "(0x%04lX)" takes up to 12.
constexpr std::size_t kPmMessageRoom = 287;

// The path in at most budget bytes: itself when it fits, else its start and
// its end (which names the file itself) around "...", never cutting a UTF-8
// character in two.
std::string PathForMessage(const std::string& path, std::size_t budget);

// before + "\"" + path + "\"" + after, within kPmMessageRoom bytes: the path
// gives up room first, so that after (the reason) stays whole; only a reason
// that cannot fit even then is cut, at its end.
std::string FileMessage(const std::string& before, const std::string& path, const std::string& after);
