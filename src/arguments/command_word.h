// Command-line words: how the action word, "ON", "OFF", "NOFID" and the
// special window names are compared with what the user typed.
#pragma once

// True when two command-line words are equal, the ASCII letters A to Z folded to a to z
// and every other byte compared as itself.
bool EqualsCommandWord(const char* a, const char* b);
