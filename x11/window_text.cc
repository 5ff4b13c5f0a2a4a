// Decoding of X11 title properties.
#include "window_text.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <iconv.h>

namespace {

// Appends the Latin-1 character c as UTF-8.
void AppendLatin1(std::string* out, unsigned char c) {
  if (c < 0x80) {
    out->push_back((char)c);
  } else {
    out->push_back((char)(0xC0 | (c >> 6)));
    out->push_back((char)(0x80 | (c & 0x3F)));
  }
}

// Compound text is ISO 2022 as X uses it: escape sequences designate the
// character set of GL (bytes 0x21-0x7E) and of GR (0xA0-0xFF), which start as
// ASCII and the right half of Latin-1; ESC % G ... ESC % @ holds UTF-8, and
// ESC % / F M L opens an extended segment of a length given in M and L.

// How many characters a set has: 94 or 96 single bytes, or 94 x 94 byte pairs.
enum class SetKind { k94, k96, k94x94 };

// The form in which iconv reads a set's bytes.
enum class Form { kSevenBit, kEightBit, kAsIs };

// A character set that a designation names by its final byte, and the bytes
// in which iconv reads it: each byte in the set's form, after a prefix byte
// when the set needs one.
struct Charset {
  SetKind kind;
  char final;
  const char* iconvName;  // null: ASCII, taken as it is
  Form form;
  unsigned char prefix;   // 0: none
  unsigned char last;     // the set's last byte, in its 7-bit form
};

const Charset kCharsets[] = {
    {SetKind::k94, 'B', nullptr, Form::kSevenBit, 0, 0x7E},
    // JIS X 0201: its Roman half and its katakana, as Shift JIS holds them.
    {SetKind::k94, 'J', "SHIFT_JIS", Form::kSevenBit, 0, 0x7E},
    {SetKind::k94, 'I', "SHIFT_JIS", Form::kEightBit, 0, 0x5F},
    {SetKind::k96, 'A', "ISO-8859-1", Form::kEightBit, 0, 0x7F},
    {SetKind::k96, 'B', "ISO-8859-2", Form::kEightBit, 0, 0x7F},
    {SetKind::k96, 'C', "ISO-8859-3", Form::kEightBit, 0, 0x7F},
    {SetKind::k96, 'D', "ISO-8859-4", Form::kEightBit, 0, 0x7F},
    {SetKind::k96, 'F', "ISO-8859-7", Form::kEightBit, 0, 0x7F},
    {SetKind::k96, 'G', "ISO-8859-6", Form::kEightBit, 0, 0x7F},
    {SetKind::k96, 'H', "ISO-8859-8", Form::kEightBit, 0, 0x7F},
    {SetKind::k96, 'L', "ISO-8859-5", Form::kEightBit, 0, 0x7F},
    {SetKind::k96, 'M', "ISO-8859-9", Form::kEightBit, 0, 0x7F},
    {SetKind::k96, 'T', "TIS-620", Form::kEightBit, 0, 0x7F},
    {SetKind::k96, 'V', "ISO-8859-10", Form::kEightBit, 0, 0x7F},
    {SetKind::k96, 'Y', "ISO-8859-13", Form::kEightBit, 0, 0x7F},
    {SetKind::k96, '_', "ISO-8859-14", Form::kEightBit, 0, 0x7F},
    {SetKind::k96, 'b', "ISO-8859-15", Form::kEightBit, 0, 0x7F},
    {SetKind::k96, 'f', "ISO-8859-16", Form::kEightBit, 0, 0x7F},
    // The 94 x 94 sets, in their EUC forms: JIS C 6226 and X 0208, GB 2312,
    // KS C 5601, and JIS X 0212 behind EUC-JP's single shift 3.
    {SetKind::k94x94, '@', "EUC-JP", Form::kEightBit, 0, 0x7E},
    {SetKind::k94x94, 'B', "EUC-JP", Form::kEightBit, 0, 0x7E},
    {SetKind::k94x94, 'A', "EUC-CN", Form::kEightBit, 0, 0x7E},
    {SetKind::k94x94, 'C', "EUC-KR", Form::kEightBit, 0, 0x7E},
    {SetKind::k94x94, 'D', "EUC-JP", Form::kEightBit, 0x8F, 0x7E},
};

// UTF-8 segments, checked by iconv as well.
const Charset kUtf8Segment = {SetKind::k94, '\0', "UTF-8", Form::kAsIs, 0, 0x7F};

// How many bytes iconv gets for one character of set (a broken UTF-8
// sequence is given up one byte at a time).
std::size_t CharacterBytes(const Charset* set) {
  if (set == &kUtf8Segment) return 1;
  return (set->prefix ? 1 : 0) + (set->kind == SetKind::k94x94 ? 2 : 1);
}

// What a designation left in GL or GR: a known set, or (set null) an unknown
// one of that kind, whose characters show as '?'.
struct Designation {
  SetKind kind;
  const Charset* set;
};

Designation Designate(SetKind kind, char final) {
  for (const Charset& c : kCharsets)
    if (c.kind == kind && c.final == final) return {kind, &c};
  return {kind, nullptr};
}

// The decoded text, built from runs of one character set that go to iconv
// whole: a run holds only characters of the set's byte ranges, so a
// character that iconv refuses is one '?' and the run goes on after it.
class Utf8Writer {
 public:
  explicit Utf8Writer(std::string* out) : out_(out) {}
  ~Utf8Writer() {
    for (Open& o : open_)
      if (o.cd != kNoConverter) iconv_close(o.cd);
  }
  Utf8Writer(const Utf8Writer&) = delete;
  Utf8Writer& operator=(const Utf8Writer&) = delete;

  // A byte that stands for itself (ASCII, a control, a '?').
  void Byte(char c) {
    Flush();
    out_->push_back(c);
  }
  // One character of set: its bytes as the compound text holds them.
  void Character(const Charset* set, const unsigned char* bytes, std::size_t n) {
    if (set != runSet_) Flush();
    runSet_ = set;
    if (set->prefix) run_.push_back((char)set->prefix);
    for (std::size_t i = 0; i < n; ++i) {
      unsigned char b = bytes[i];
      if (set->form == Form::kSevenBit) b &= 0x7F;
      else if (set->form == Form::kEightBit) b |= 0x80;
      run_.push_back((char)b);
    }
  }
  // Converts the run so far.
  void Flush() {
    if (run_.empty()) return;
    std::size_t width = CharacterBytes(runSet_);
    iconv_t cd = Converter(runSet_->iconvName);
    char* in = run_.data();
    std::size_t inLeft = run_.size();
    // Room for the whole run at once: every character of these sets is at
    // most three bytes of UTF-8 for each of its bytes.
    std::size_t used = out_->size();
    out_->resize(used + 3 * run_.size() + 4);
    char* o = out_->data() + used;
    std::size_t oLeft = out_->size() - used;
    while (inLeft > 0 && oLeft > 0) {
      if (cd != kNoConverter && iconv(cd, &in, &inLeft, &o, &oLeft) != (std::size_t)-1) break;
      // A character that the set does not define, a run that ends inside
      // one, or a set that this system's iconv lacks.
      *o++ = '?';
      --oLeft;
      std::size_t skip = width < inLeft ? width : inLeft;
      in += skip;
      inLeft -= skip;
      if (cd != kNoConverter) iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out_->resize((std::size_t)(o - out_->data()));
    run_.clear();
  }

 private:
  static inline const iconv_t kNoConverter = (iconv_t)-1;
  struct Open {
    const char* name;
    iconv_t cd;
  };

  // The converter from the named charset to UTF-8, opened once per title.
  iconv_t Converter(const char* name) {
    for (Open& o : open_)
      if (o.name == name) return o.cd;
    open_.push_back({name, iconv_open("UTF-8", name)});
    return open_.back().cd;
  }

  std::string* out_;
  std::string run_;
  const Charset* runSet_ = nullptr;
  std::vector<Open> open_;
};

bool Intermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool Final(unsigned char c) { return c >= 0x30 && c <= 0x7E; }

// Decodes the whole text; any byte sequence gives at most three bytes of
// output for each byte of input, and a sequence that is broken shows as '?'.
std::string DecodeCompoundText(const unsigned char* p, std::size_t n) {
  std::string out;
  Utf8Writer writer(&out);
  Designation gl = Designate(SetKind::k94, 'B'), gr = Designate(SetKind::k96, 'A');
  bool utf8 = false;
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c == 0x1B) {
      // ESC, intermediate bytes, one final byte; one cut short ends the text.
      std::size_t j = i + 1;
      while (j < n && Intermediate(p[j])) ++j;
      if (j >= n) break;
      if (!Final(p[j])) {
        writer.Byte('?');
        i = j;
        continue;
      }
      std::string mid((const char*)p + i + 1, j - i - 1);
      char final = (char)p[j];
      i = j + 1;
      if (mid == "%") {
        if (final == 'G') utf8 = true;
        else if (final == '@') utf8 = false;
      } else if (mid == "%/" && final >= '0' && final <= '4') {
        // An extended segment in an encoding named inside it: skipped whole.
        writer.Byte('?');
        if (n - i < 2) break;
        if (p[i] < 0x80 || p[i + 1] < 0x80) continue;
        std::size_t length = (std::size_t)(p[i] & 0x7F) << 7 | (p[i + 1] & 0x7F);
        i += 2;
        i += length < n - i ? length : n - i;
      } else if (mid == "(") {
        gl = Designate(SetKind::k94, final);
      } else if (mid == ")") {
        gr = Designate(SetKind::k94, final);
      } else if (mid == "-") {
        gr = Designate(SetKind::k96, final);
      } else if (mid == "$(" || (mid == "$" && final >= '@' && final <= 'B')) {
        gl = Designate(SetKind::k94x94, final);
      } else if (mid == "$)") {
        gr = Designate(SetKind::k94x94, final);
      }
      // Any other escape sequence (another G set, a revision) changes nothing shown.
      continue;
    }
    if (utf8) {
      writer.Character(&kUtf8Segment, p + i, 1);
      ++i;
      continue;
    }
    if (c <= 0x20 || c == 0x7F) {
      writer.Byte((char)c);
      ++i;
      continue;
    }
    if (c == 0x9B) {
      // CSI, parameters, intermediates, a final byte: the text's direction, not shown.
      std::size_t j = i + 1;
      while (j < n && p[j] >= 0x30 && p[j] <= 0x3F) ++j;
      while (j < n && Intermediate(p[j])) ++j;
      if (j >= n) break;
      if (p[j] >= 0x40 && p[j] <= 0x7E) {
        i = j + 1;
      } else {
        writer.Byte('?');
        i = j;
      }
      continue;
    }
    if (c >= 0x80 && c < 0xA0) {
      // The other C1 controls have no place in compound text.
      writer.Byte('?');
      ++i;
      continue;
    }
    // A graphic character of GL or GR.
    const Designation& g = c < 0x80 ? gl : gr;
    unsigned char low = c & 0x7F;
    bool first = g.kind == SetKind::k96 ? true : low >= 0x21 && low <= 0x7E;
    if (g.kind == SetKind::k94x94) {
      unsigned char next = i + 1 < n ? p[i + 1] : 0;
      bool pair = first && (next & 0x80) == (c & 0x80) && (next & 0x7F) >= 0x21 && (next & 0x7F) <= 0x7E;
      if (!pair) {
        writer.Byte('?');
        ++i;
      } else {
        if (g.set) writer.Character(g.set, p + i, 2);
        else writer.Byte('?');
        i += 2;
      }
      continue;
    }
    if (!first || !g.set || low > g.set->last) writer.Byte('?');
    else if (!g.set->iconvName) writer.Byte((char)low);
    else writer.Character(g.set, p + i, 1);
    ++i;
  }
  writer.Flush();
  return out;
}

}  // namespace

// Converts by the property's type, after cutting at the first zero byte.
std::string TitleToUtf8(const char* bytes, std::size_t length, TitleEncoding encoding) {
  // Titles are C strings to PM: a zero byte ends one.
  const void* zero = std::memchr(bytes, 0, length);
  if (zero) length = (std::size_t)((const char*)zero - bytes);
  const unsigned char* p = (const unsigned char*)bytes;
  switch (encoding) {
    case TitleEncoding::kUtf8: return std::string(bytes, length);
    case TitleEncoding::kLatin1: {
      std::string out;
      out.reserve(length);
      for (std::size_t i = 0; i < length; ++i) AppendLatin1(&out, p[i]);
      return out;
    }
    case TitleEncoding::kCompoundText: return DecodeCompoundText(p, length);
  }
  return std::string(bytes, length);
}
