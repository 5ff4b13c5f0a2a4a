// The values of a desktop file as its reader's rules see them, whichever
// parser read the text, and the readers of each kind of value. A value of
// the wrong kind, or out of its range, is a fault: the reader throws it as a
// LoadFault, which the loader catches and turns into the place and the fault
// that the message names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "desktop_model.h"

namespace desktop_read {

// JSON nesting (objects and arrays) allowed before parsing at all: deep
// enough for kMaxNesting windows and sub-menus, each of which takes at most
// three levels, and shallow enough that no recursive walk can overflow.
constexpr int kMaxJsonDepth = 4 * kMaxNesting + 8;

// A value of the file as the reader's rules see it, whichever parser read
// it: its kind and what it holds. A string points into the parser's text or
// buffer and lasts until the next event.
struct JValue {
  enum Kind : unsigned char { kNull, kBool, kUnsigned, kSigned, kFloat, kString, kObject, kArray };
  JValue() = default;
  explicit JValue(Kind k) : kind(k) {}
  Kind kind = kNull;
  bool b = false;
  std::uint64_t u = 0;  // kUnsigned: a number written without a sign
  std::int64_t i = 0;   // kSigned: a number written with a minus sign
  std::string_view s;   // kString
};

// A fault found in a value that was read: where and what.
struct LoadFault {
  std::string path;
  std::string what;
};

// Throws the fault what at path (empty: the place of the value being read).
[[noreturn]] void Fail(const std::string& path, const std::string& what);

// Reads an unsigned value: a JSON integer or a "0x..." string, at most max.
std::uint64_t ReadUnsigned(const JValue& j, const std::string& path, std::uint64_t max);
// Reads a signed 32-bit JSON integer.
LONG ReadSigned(const JValue& j, const std::string& path);
// Reads a text: each character U+0000..U+00FF stands for one byte.
std::string ReadText(const JValue& j, const std::string& path);
// Reads a comment: any JSON string, kept as written.
std::string ReadComment(const JValue& j, const std::string& path);
// Reads true or false.
bool ReadBool(const JValue& j, const std::string& path);
// Refuses anything but an array, or anything but an object.
void ExpectArray(const JValue& j, const std::string& path);
void ExpectObject(const JValue& j, const std::string& path);

// The JSON path of element i of the array at path, and of member key of the object at path.
std::string At(const std::string& path, std::size_t i);
std::string Field(const std::string& path, const std::string& key);

}  // namespace desktop_read
