// Staged faults: matching a call against them, and reading a faults file.
#include "staged_faults.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "path_text.h"

namespace {

using Json = nlohmann::json;

// The most that a faults file may hold, and how deep it may nest (a faults
// file is an object of an array of objects of numbers and texts).
constexpr std::size_t kMaxFaultsFile = 1 << 20;
constexpr int kMaxFaultsDepth = 8;

// Where text nests deeper than kMaxFaultsDepth, or its size.
std::size_t TooDeepAt(const std::string& text) {
  // Counts open brackets on the raw text, outside strings only, since a bracket inside a text
  // nests nothing. Whether brackets pair up is left to the parser; a result equal to text.size()
  // means that the depth is within the limit.
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') inString = true;
    else if (c == '{' || c == '[') {
      // Eight open levels pass; the ninth bracket's position is returned.
      if (++depth > kMaxFaultsDepth) return i;
    } else if (c == '}' || c == ']') --depth;
  }
  return text.size();
}

// A number of at most max, given as a JSON number or a "0x..." string.
bool ReadNumber(const Json& j, std::uint64_t max, std::uint64_t* value) {
  // Negative and fractional numbers are not unsigned to the parser, so they fall through to the
  // string test and are refused there.
  if (j.is_number_unsigned()) {
    *value = j.get<std::uint64_t>();
    return *value <= max;
  }
  if (!j.is_string()) return false;
  const std::string& s = j.get_ref<const std::string&>();
  // 3 to 18 characters are "0x" and 1 to 16 hex digits, so the sum below cannot overflow 64 bits.
  if (s.size() < 3 || s.size() > 18 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
  std::uint64_t v = 0;
  for (std::size_t i = 2; i < s.size(); ++i) {
    char c = s[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    // "0x1F" gives 1, then 1 * 16 + 15 = 31.
    v = v * 16 + (std::uint64_t)d;
  }
  *value = v;
  return v <= max;
}

// A PM text: each character U+0000..U+00FF stands for one byte.
bool ReadBytes(const Json& j, std::string* bytes) {
  if (!j.is_string()) return false;
  const std::string& s = j.get_ref<const std::string&>();
  bytes->clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    // U+0080 to U+00FF are two bytes in UTF-8, led by C2 or C3. The lead's low two bits go on top
    // of the next byte's low six: C3 A9 gives 0xC0 | 0x29 = 0xE9.
    unsigned char c = (unsigned char)s[i];
    if (c < 0x80) bytes->push_back((char)c);
    else if ((c == 0xC2 || c == 0xC3) && i + 1 < s.size()) bytes->push_back((char)(((c & 0x03) << 6) | ((unsigned char)s[++i] & 0x3F)));
    else return false;  // above U+00FF (the parser has checked the UTF-8 already)
  }
  return true;
}

// Reads one fault; false with *where and *why when it is not well formed.
bool ReadFault(const Json& j, StagedFault* f, std::string* where, std::string* why) {
  *where = "";
  if (!j.is_object()) {
    *why = "expected an object";
    return false;
  }
  // Whether a field was given is kept apart from its value, because 0 is a value that may be
  // given. The checks after the loop need these, as they compare fields with each other.
  bool hasError = false, hasRc = false, hasMessage = false;
  for (const auto& [key, v] : j.items()) {
    *where = "." + key;
    std::uint64_t n = 0;
    // In the branches below the type test stands before get, which throws on a value of another
    // type; the ", true" makes the assignment count as success whatever was assigned.
    bool ok = true;
    if (key == "comment") ok = v.is_string() && (f->comment = v.get<std::string>(), true);
    else if (key == "call") ok = v.is_string() && IsPmOperationName(f->call = v.get<std::string>());
    else if (key == "message") ok = hasMessage = ReadBytes(v, &f->message);
    else if (key == "passes") ok = v.is_boolean() && (f->passes = v.get<bool>(), true);
    else if (key == "hwnd" || key == "msg" || key == "fl" || key == "id" || key == "error" || key == "rc" ||
             key == "times") {
      // The limit is 32 bits, so the casts below lose nothing of an accepted number; a refused one
      // may be stored cut short, but then ok is false and the whole fault is refused.
      ok = ReadNumber(v, 0xFFFFFFFFu, &n);
      if (key == "hwnd") f->hasHwnd = true, f->hwnd = (ULONG)n;
      else if (key == "msg") f->hasMsg = true, f->msg = (ULONG)n;
      else if (key == "fl") {
        f->fl = (ULONG)n;
        // In a StagedFault fl 0 means any call, so a written 0 would silently widen the fault
        // instead of narrowing it.
        if (ok && n == 0) {
          *why = "expected flags other than 0: a fault's flags name the calls it takes";
          return false;
        }
      } else if (key == "id") f->hasId = true, f->id = (ULONG)n;
      else if (key == "error") hasError = true, f->error = (ERRORID)n;
      else if (key == "rc") hasRc = true, f->rc = (APIRET)n;
      else f->hasTimes = true, f->times = (ULONG)n;
    } else {
      *why = "unknown field";
      return false;
    }
    if (!ok) {
      *why = key == "call" ? "expected the name of a PM or control-program operation"
             : key == "comment" ? "expected a text"
             : key == "message" ? "expected a text of characters U+0000 to U+00FF"
             : key == "passes" ? "expected true or false"
                                : "expected a number from 0 to 4294967295 (or a \"0x...\" string)";
      return false;
    }
  }
  // Rules between fields wait until all have been read, so their order in the file does not
  // matter. The first broken rule in the chain is the one reported.
  bool dos = IsControlProgramName(f->call);
  const char* field = nullptr;
  if (f->call.empty()) field = "call", *why = "missing: a fault names the call that fails";
  else if (f->passes && (hasError || hasRc || hasMessage))
    field = hasError ? "error" : hasRc ? "rc" : "message", *why = "a fault that passes fails with nothing";
  else if (!f->passes && dos && !hasRc) field = "rc", *why = "missing: a failing control-program call needs its return code";
  else if (!f->passes && dos && (hasError || hasMessage))
    field = hasError ? "error" : "message", *why = "a control-program call fails with \"rc\", not a PM error";
  else if (!f->passes && !dos && !hasError) field = "error", *why = "missing: a failing PM call needs its error id";
  else if (!f->passes && !dos && hasRc) field = "rc", *why = "a PM call fails with \"error\" and \"message\", not an rc";
  else if (f->hasMsg && f->call != "WinPostMsg" && f->call != "WinSendMsg")
    field = "msg", *why = "only WinPostMsg and WinSendMsg faults take a message";
  else if (f->fl != 0 && f->call != "WinSetWindowPos" && !(f->call == "WinFlashWindow" && f->fl == 1))
    field = "fl", *why = "only WinSetWindowPos faults take flags (and WinFlashWindow's 1, FLASH ON)";
  else if (f->hasId && f->call != "WinWindowFromID") field = "id", *why = "only WinWindowFromID faults take an id";
  if (!field) return true;
  *where = std::string(".") + field;
  return false;
}

// The text of the file at path, at most kMaxFaultsFile bytes; false with *why.
bool ReadWhole(const char* path, std::string* text, std::string* why) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    *why = std::strerror(errno);
    return false;
  }
  char chunk[4096];
  // Reading stops once the text is over the limit, by less than one chunk, which is enough to
  // tell: 1048576 bytes pass, 1048577 are refused.
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text->size() <= kMaxFaultsFile) text->append(chunk, got);
  // Asked before fclose, after which the stream may not be used.
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) *why = "cannot be read";
  else if (text->size() > kMaxFaultsFile) *why = "larger than 1 MiB";
  return !failed && text->size() <= kMaxFaultsFile;
}

}  // namespace

bool IsPmOperationName(const std::string& name) {
  // The two string literals of each entry join into one name, and the table follows
  // pm_operations.def without upkeep here.
  static const char* const kNames[] = {
#define PM_OPERATION(prefix, name, ...) #prefix #name,
#define PM_SEAM_OPERATION(prefix, name, ...) #prefix #name,
#include "pm/pm_operations.def"
  };
  for (const char* n : kNames)
    if (name == n) return true;
  return false;
}

// Searching backwards from position 0 can find "Dos" only at the very start, so this is a plain
// prefix test.
bool IsControlProgramName(const std::string& name) { return name.rfind("Dos", 0) == 0; }

// The result points into the caller's list, and it may be a fault with passes set, which the
// caller must tell from a failing one. Faults after the returned one do not count the call.
StagedFault* MatchStagedFault(StagedFaults* const* lists, std::size_t count, const char* call, ULONG window,
                              const StagedCall& d) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!lists[i]) continue;
    for (StagedFault& f : *lists[i]) {
      if (f.call != call) continue;
      if (f.hasHwnd && f.hwnd != window) continue;
      // A fault that names a message does not match a call that carries none.
      if (f.hasMsg && (!d.hasMsg || f.msg != d.msg)) continue;
      // One shared flag is enough: a fault with fl 3 takes a call with fl 2.
      if (f.fl != 0 && (d.fl & f.fl) == 0) continue;
      if (f.hasId && (!d.hasId || f.id != d.id)) continue;
      // Counted before the limit is tested. With times 2, calls 1 and 2 are returned; call 3 makes
      // matched 3 and goes on to the next fault, which may take it.
      ++f.matched;
      if (f.hasTimes && f.matched > f.times) continue;
      return &f;
    }
  }
  return nullptr;
}

bool ReadFaultsFile(const char* path, StagedFaults* faults, std::string* message) {
  faults->clear();
  std::string text, where, why;
  // Reads why when called, so why must be set first. It empties the list, so that a failed read
  // leaves no partial set of faults, and gives false for the caller to return.
  auto fail = [&](const std::string& place) {
    *message = FileMessage("Faults file ", path, (place.empty() ? ": " : ", " + place + ": ") + why);
    faults->clear();
    return false;
  };
  if (!ReadWhole(path, &text, &why)) return fail("");
  // Checked before parsing, so that no deeply nested tree is ever built.
  if (TooDeepAt(text) < text.size()) {
    why = "nested deeper than " + std::to_string(kMaxFaultsDepth) + " levels";
    return fail("");
  }
  // The false turns the parser's exceptions off; bad text gives a discarded value instead.
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    why = "not valid JSON";
    return fail("");
  }
  if (!doc.is_object()) {
    why = "expected an object with \"faults\"";
    return fail("");
  }
  for (const auto& [key, v] : doc.items()) {
    // Only a valid comment is skipped here; one of another type gets its reason below and ends the
    // reading.
    if (key == "comment" && v.is_string()) continue;
    if (key == "comment") why = "expected a text";
    else if (key != "faults") why = "unknown field";
    else if (!v.is_array()) why = "expected an array";
    else {
      for (std::size_t i = 0; i < v.size(); ++i) {
        StagedFault f;
        // where begins with a dot or is empty, so a bad hwnd in the third fault is reported at
        // faults[2].hwnd.
        if (!ReadFault(v[i], &f, &where, &why)) return fail("faults[" + std::to_string(i) + "]" + where);
        faults->push_back(std::move(f));
      }
      continue;
    }
    return fail(key);
  }
  return true;
}
