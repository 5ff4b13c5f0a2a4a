// Where a text may be cut without splitting a UTF-8 character: the one rule
// of the program's messages, the seam's path texts and every backend's texts.
// Texts may hold bytes of other encodings too (PM's code page, Latin-1): a
// byte that belongs to no well-formed sequence is a character of its own.
// Header only, so that the Windows hook library, which links nothing of the
// program, cuts the same way.
#pragma once

#include <cstddef>
#include <string>

// The length of the UTF-8 sequence that the byte c begins, or 0 when it begins
// none (a continuation byte, or a byte no UTF-8 text holds).
inline std::size_t Utf8SequenceLength(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

// A cut of text (length bytes) before byte at, moved back to the start of the
// whole UTF-8 character that it would split; at itself when at begins a
// character.
inline std::size_t Utf8CutBefore(const char* text, std::size_t length, std::size_t at) {
  const unsigned char* bytes = (const unsigned char*)text;
  if (at >= length || (bytes[at] & 0xC0) != 0x80) return at;
  for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
    std::size_t start = at - back;
    if ((bytes[start] & 0xC0) == 0x80) continue;
    std::size_t n = Utf8SequenceLength(bytes[start]);
    // A lead that does not reach at, or a sequence cut short, holds no character that at splits.
    if (n <= back || start + n > length) return at;
    for (std::size_t i = 1; i < n; ++i)
      if ((bytes[start + i] & 0xC0) != 0x80) return at;
    return start;
  }
  return at;
}

// The same cut moved forward, past the end of the character that it would split.
inline std::size_t Utf8CutAfter(const char* text, std::size_t length, std::size_t at) {
  std::size_t start = Utf8CutBefore(text, length, at);
  return start == at ? at : start + Utf8SequenceLength((unsigned char)text[start]);
}

// How many bytes of text (length bytes) fit in limit bytes, whole characters only.
inline std::size_t Utf8CutLength(const char* text, std::size_t length, std::size_t limit) {
  return length <= limit ? length : Utf8CutBefore(text, length, limit);
}

// The same for a string.
inline std::size_t Utf8CutLength(const std::string& text, std::size_t limit) {
  return Utf8CutLength(text.data(), text.size(), limit);
}

// The length of text without the UTF-8 character that its end cuts short: a
// text read in part, whose last character goes on past what was read.
inline std::size_t Utf8WithoutCutEnd(const char* text, std::size_t length) {
  const unsigned char* bytes = (const unsigned char*)text;
  for (std::size_t back = 1; back <= 3 && back <= length; ++back) {
    unsigned char c = bytes[length - back];
    if ((c & 0xC0) == 0x80) continue;
    return Utf8SequenceLength(c) > back ? length - back : length;
  }
  return length;
}
