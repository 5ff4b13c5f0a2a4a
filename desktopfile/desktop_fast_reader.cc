// The fast reader of desktop files.
#include "desktop_fast_reader.h"

#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace desktop_read {

namespace {

// Per byte: whether it stands for itself inside a string (printable ASCII
// but the quote and the backslash), and whether it is a blank.
struct ByteClasses {
  bool plain[256] = {}, blank[256] = {};
  constexpr ByteClasses() {
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    blank[(unsigned char)' '] = blank[(unsigned char)'\n'] = blank[(unsigned char)'\r'] = blank[(unsigned char)'\t'] = true;
  }
};
constexpr ByteClasses kClasses{};

class FastReader {
 public:
  FastReader(const char* text, std::size_t size, DesktopLoader& loader) : p_(text), end_(text + size), l_(loader) {}
  // A reader of the text that pieces gives; the first piece is taken at once.
  FastReader(TextPieces& pieces, DesktopLoader& loader) : p_(nullptr), end_(nullptr), l_(loader), pieces_(&pieces) {
    NextPiece();
  }

  // Whether the whole text was read and the reader accepted it.
  bool Read() {
    // A byte order mark (which the full parser skips) is left to that parser.
    if (end_ - p_ >= 3 && (unsigned char)p_[0] == 0xEF && (unsigned char)p_[1] == 0xBB && (unsigned char)p_[2] == 0xBF)
      return false;
    Space();
    for (;;) {
      // A value begins here.
      if (p_ == end_) return false;
      char c = *p_;
      if (c == '{' || c == '[') {
        if (nest_.size() >= (std::size_t)kMaxJsonDepth) return false;
        ++p_;
        Space();
        if (c == '{') {
          if (!l_.start_object()) return false;
          if (p_ < end_ && *p_ == '}') {
            ++p_;
            if (!l_.end_object()) return false;
          } else {
            nest_.push_back('{');
            if (!Key()) return false;
            continue;
          }
        } else {
          if (!l_.start_array()) return false;
          if (p_ < end_ && *p_ == ']') {
            ++p_;
            if (!l_.end_array()) return false;
          } else {
            nest_.push_back('[');
            continue;
          }
        }
      } else if (!Scalar()) {
        return false;
      }
      // A value has ended: what follows it.
      for (;;) {
        Space();
        if (nest_.empty()) return p_ == end_;
        if (p_ == end_) return false;
        char open = nest_.back();
        if (*p_ == ',') {
          ++p_;
          Space();
          if (open == '{' && !Key()) return false;
          break;
        }
        if (*p_ == (open == '{' ? '}' : ']')) {
          ++p_;
          nest_.pop_back();
          if (!(open == '{' ? l_.end_object() : l_.end_array())) return false;
          continue;
        }
        return false;
      }
    }
  }

 private:
  // The blanks at p_, across pieces: a piece ends only after a line break,
  // so only here does the reader pass from one piece to the next.
  void Space() {
    for (;;) {
      SpaceInPiece();
      if (p_ != end_ || !NextPiece()) return;
    }
  }

  // Moves on to the next piece that is not empty; false when there is none
  // (or the text was given whole).
  bool NextPiece() {
    if (!pieces_) return false;
    const char* data = nullptr;
    std::size_t size = 0;
    do {
      if (!pieces_->Next(&data, &size)) return false;
    } while (size == 0);
    p_ = data;
    end_ = data + size;
    return true;
  }

  void SpaceInPiece() {
#ifdef __SSE2__
    // Sixteen bytes at a time while that many are left: a line break and
    // the indentation after it are mostly passed in one step.
    while (end_ - p_ >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
      __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                   _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
      unsigned other = ~(unsigned)_mm_movemask_epi8(blank) & 0xFFFFu;
      if (other != 0) { p_ += __builtin_ctz(other); return; }
      p_ += 16;
    }
#endif
    while (p_ < end_ && kClasses.blank[(unsigned char)*p_]) ++p_;
  }

  // Passes the bytes at p_ that stand for themselves inside a string.
  void PlainRun() {
#ifdef __SSE2__
    while (end_ - p_ >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
      // Signed bytes: below 0x20 takes in the control bytes and, as
      // negative numbers, every byte from 0x80 on.
      __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                  _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
      unsigned at = (unsigned)_mm_movemask_epi8(stop);
      if (at != 0) { p_ += __builtin_ctz(at); return; }
      p_ += 16;
    }
#endif
    while (p_ < end_ && kClasses.plain[(unsigned char)*p_]) ++p_;
  }

  // A member's name and its colon; the value follows.
  bool Key() {
    std::string_view k;
    if (p_ == end_ || *p_ != '"' || !String(&k) || !l_.key(k)) return false;
    Space();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    Space();
    return true;
  }

  // A string, a number, true, false or null.
  bool Scalar() {
    JValue v;
    char c = *p_;
    if (c == '"') {
      v.kind = JValue::kString;
      if (!String(&v.s)) return false;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (!Number(&v)) return false;
    } else if (Word("true")) {
      v.kind = JValue::kBool;
      v.b = true;
    } else if (Word("false")) {
      v.kind = JValue::kBool;
    } else if (!Word("null")) {
      return false;
    }
    return l_.value(v);
  }

  bool Word(std::string_view w) {
    if ((std::size_t)(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
    p_ += w.size();
    return true;
  }

  // An integer of fewer than 64 bits: -?(0|[1-9][0-9]*), nothing after it
  // that would make it a fraction or an exponent.
  bool Number(JValue* v) {
    bool minus = *p_ == '-';
    if (minus) ++p_;
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    std::uint64_t n = 0;
    if (*p_ == '0') {
      ++p_;
    } else {
      int digits = 0;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
        if (++digits > 18) return false;  // 10^18 and above: left to the full parser
        n = n * 10 + (std::uint64_t)(*p_++ - '0');
      }
    }
    if (p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E' || (*p_ >= '0' && *p_ <= '9'))) return false;
    if (minus) {
      v->kind = JValue::kSigned;
      v->i = -(std::int64_t)n;
    } else {
      v->kind = JValue::kUnsigned;
      v->u = n;
    }
    return true;
  }

  // A string at p_ (its opening quote): *out views the text itself when the
  // string has no escapes, else a buffer of the decoded bytes. Control bytes
  // and anything but well-formed UTF-8 are refused.
  bool String(std::string_view* out) {
    const char* start = ++p_;
    bool escaped = false;
    for (;;) {
      // The common run: bytes that stand for themselves.
      PlainRun();
      if (p_ == end_) return false;
      unsigned char c = (unsigned char)*p_;
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c == '\\') {
        escaped = true;
        p_ += 2;  // checked when decoded below
        if (p_ > end_) return false;
        continue;
      }
      int len = Utf8Length(p_, end_);
      if (len == 0) return false;
      p_ += len;
    }
    const char* stop = p_++;
    if (!escaped) {
      *out = std::string_view(start, (std::size_t)(stop - start));
      return true;
    }
    buf_.clear();
    for (const char* q = start; q < stop;) {
      if (*q != '\\') { buf_.push_back(*q++); continue; }
      char e = q[1];
      q += 2;
      switch (e) {
        case '"': buf_.push_back('"'); break;
        case '\\': buf_.push_back('\\'); break;
        case '/': buf_.push_back('/'); break;
        case 'b': buf_.push_back('\b'); break;
        case 'f': buf_.push_back('\f'); break;
        case 'n': buf_.push_back('\n'); break;
        case 'r': buf_.push_back('\r'); break;
        case 't': buf_.push_back('\t'); break;
        case 'u': {
          if (stop - q < 4) return false;
          unsigned cp = 0;
          for (int k = 0; k < 4; ++k) {
            char h = *q++;
            int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0) return false;
            cp = cp * 16 + (unsigned)d;
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) return false;  // surrogates: left to the full parser
          if (cp < 0x80) {
            buf_.push_back((char)cp);
          } else if (cp < 0x800) {
            buf_.push_back((char)(0xC0 | (cp >> 6)));
            buf_.push_back((char)(0x80 | (cp & 0x3F)));
          } else {
            buf_.push_back((char)(0xE0 | (cp >> 12)));
            buf_.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
            buf_.push_back((char)(0x80 | (cp & 0x3F)));
          }
          break;
        }
        default: return false;
      }
    }
    *out = buf_;
    return true;
  }

  // The length of the well-formed UTF-8 sequence of two to four bytes at p
  // (no overlong form, no surrogate, nothing above U+10FFFF), or 0.
  static int Utf8Length(const char* p, const char* end) {
    auto at = [&](int k) { return p + k < end ? (unsigned char)p[k] : 0u; };
    auto cont = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    unsigned c = at(0);
    if (c >= 0xC2 && c <= 0xDF) return cont(at(1), 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
      unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
      return cont(at(1), lo, hi) && cont(at(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
      unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
      return cont(at(1), lo, hi) && cont(at(2), 0x80, 0xBF) && cont(at(3), 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
  }

  const char* p_;
  const char* end_;
  DesktopLoader& l_;
  std::string nest_;  // the open objects and arrays: '{' or '['
  std::string buf_;   // the decoded bytes of a string with escapes
  TextPieces* pieces_ = nullptr;  // where the text after end_ comes from, if anywhere
};

}  // namespace

bool ReadFast(const char* text, std::size_t size, DesktopLoader& loader) { return FastReader(text, size, loader).Read(); }

bool ReadFastPieces(TextPieces& pieces, DesktopLoader& loader) { return FastReader(pieces, loader).Read(); }

}  // namespace desktop_read
