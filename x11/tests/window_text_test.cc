// Titles as X11 stores them, turned into the UTF-8 that PM callers get, and
// cut to a buffer without splitting a character.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "window_text.h"

namespace {

std::string Decode(const std::string& bytes, TitleEncoding encoding) {
  return TitleToUtf8(bytes.data(), bytes.size(), encoding);
}

TEST(WindowText, DecodesEachEncodingToUtf8) {
  struct Case {
    const char* what;
    std::string bytes;
    TitleEncoding encoding;
    std::string utf8;
  };
  const Case cases[] = {
      {"UTF-8 kept", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", TitleEncoding::kUtf8, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
      {"Latin-1 converted", "Gr\xFC\xDF" "e", TitleEncoding::kLatin1, "Gr\xC3\xBC\xC3\x9F" "e"},
      {"a zero byte ends the title", std::string("ab\0cd", 5), TitleEncoding::kUtf8, "ab"},
      {"compound text starts in Latin-1", "caf\xE9", TitleEncoding::kCompoundText, "caf\xC3\xA9"},
      {"compound text with a UTF-8 part", "a\x1B%G\xE2\x82\xAC\x1B%@b", TitleEncoding::kCompoundText, "a\xE2\x82\xAC" "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes, c.encoding), c.utf8) << c.what;
}

// Compound text as X clients write it: each set by its designation, switched
// back and forth inside one title.
TEST(WindowText, DecodesCompoundTextWhole) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"Cyrillic, ISO 8859-5", "\x1B-L\xBF\xE0\xD8\xD2\xD5\xE2 \xDC\xD8\xE0", "Привет мир"},
      {"Greek, ISO 8859-7", "\x1B-F\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1", "Καλημέρα"},
      {"the euro of ISO 8859-15, then Latin-1 again", "\x1B-b\xA4 \x1B-A\xA4", "€ ¤"},
      {"Latin-2 and Hebrew", "\x1B-B\xB3\x1B-H\xE0", "łא"},
      {"JIS X 0208 in GL after Latin-1", "Gr\xFC\xDF" "e \x1B$(BF|K\\\x1B(B!", "Grüße 日本!"},
      {"JIS X 0208 by the short designation", "\x1B$BF|\x1B(B", "日"},
      {"JIS X 0212", "\x1B$(D0!", "丂"},
      {"GB 2312 in GR", "\x1B$)A\xD6\xD0\xCE\xC4", "中文"},
      {"KS C 5601 in GR, with a blank", "\x1B$)C\xC7\xD1\xB1\xB9 \xBE\xEE", "한국 어"},
      {"JIS X 0201: Roman in GL, katakana in GR and GL", "\x1B(J\\\x1B)I\xB1\x1B(I1", "¥ｱｱ"},
      {"a UTF-8 segment between Latin-1", "caf\xE9 \x1B%G\xE2\x82\xAC\x1B%@ \xE9", "café € é"},
      {"an extended segment is skipped as one '?'", "a\x1B%/1\x80\x8B" "big5-0\x02\xA4\xA4\xA4\xE5" "b", "a?b"},
      {"direction marks show nothing", "\x9B" "1]abc\x9B]", "abc"},
      {"a control byte is kept", "a\tb", "a\tb"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes, TitleEncoding::kCompoundText), c.utf8) << c.what;
}

// What a hostile or broken client may write: every fault is a '?' or ends
// the text, and the text around it decodes.
TEST(WindowText, DecodesBrokenCompoundTextSafely) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"an escape at the end", "ab\x1B", "ab"},
      {"an escape cut in its intermediates", "ab\x1B$(", "ab"},
      {"an escape without a final byte", "a\x1B\x01" "b", "a?\x01" "b"},
      {"half a pair at the end", "\x1B$(BF", "?"},
      {"a pair split across GL and GR", "\x1B$(BF\xA1", "?\xC2\xA1"},
      {"a pair that GB 2312 leaves empty", "\x1B$)A\xAA\xA1\xD6\xD0", "?中"},
      {"a hole of ISO 8859-3", "\x1B-C\xA5x", "?x"},
      {"an unknown 94 x 94 set", "\x1B$(Z!!\x1B(Bx", "?x"},
      {"an unknown 96 set", "\x1B-~\xA0\xFF", "??"},
      {"bytes that a 94 set in GR does not have", "\x1B)I\xA0\xFF\xE0", "???"},
      {"an extended segment longer than the text", "a\x1B%/1\x80\xFFxyz", "a?"},
      {"an extended segment cut in its length", "a\x1B%/1\x80", "a?"},
      {"an extended segment with a bad length", "a\x1B%/1AB", "a?AB"},
      {"broken UTF-8 in its segment", "\x1B%G\xC3(\xED\xA0\x80\xE2\x82", "?(?????"},
      {"a UTF-8 segment never closed", "\x1B%Gx\xC3\xA9", "xé"},
      {"a direction mark cut short", "ab\x9B" "12", "ab"},
      {"a direction mark with a wrong byte", "a\x9B" "1\x01" "b", "a?\x01" "b"},
      {"another C1 control", "a\x85" "b", "a?b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes, TitleEncoding::kCompoundText), c.utf8) << c.what;
}

// Any bytes at all: no crash, nothing read or written out of bounds (the
// sanitized build checks), and no more than three bytes out for each byte in.
TEST(WindowText, CompoundTextOfAnyBytesStaysBounded) {
  const unsigned char alphabet[] = {0x1B, '$', '(', ')', '-', '%', '/', 'G', '@', 'A', 'B', 'C', 'D', 'I', 'L',
                                    '1', 0x80, 0x9B, 0xA0, 0xA1, 0xC3, 0xE2, 0xFF, 0x21, 0x7E, ']', 0x02};
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(next() % 40, '\0');
    for (char& b : bytes) b = (char)(next() % 4 == 0 ? next() % 256 : alphabet[next() % sizeof alphabet]);
    std::string utf8 = Decode(bytes, TitleEncoding::kCompoundText);
    ASSERT_LE(utf8.size(), 3 * bytes.size()) << round;
  }
}

}  // namespace
