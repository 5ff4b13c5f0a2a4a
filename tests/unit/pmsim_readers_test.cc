// The desktop file's two parsers: the fast reader and the full parser must
// load the same desktop from every file the fast one accepts, and a file it
// gives up on must get the full parser's result, message included.
#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_load.h"
#include "desktop_save.h"
#include "desktop_text_pieces.h"
#include "sample_desktop.h"

namespace {

// What a parser made of text: whether it loaded, its message, and the
// desktop written back in the readable form (which names every handle).
struct Result {
  bool ok;
  std::string error, saved;
};

Result Parse(DesktopReader reader, const std::string& text) {
  SimDesktop desk;
  Result r;
  r.ok = ParseDesktopWith(reader, text.data(), text.size(), "d.json", &desk, &r.error);
  if (r.ok) {
    std::string error;
    EXPECT_TRUE(RenderDesktopAs(desk, SavedForm::kReadable, kMaxDesktopBytes, &r.saved, &error)) << error;
  }
  return r;
}

// What the fast reader alone made of text given line by line, or whole.
Result ParsePieces(const std::string& text, bool byLine) {
  SimDesktop desk;
  Result r;
  desktop_read::LinePieces pieces(text.data(), text.size(), byLine);
  r.ok = ParseDesktopPieces(pieces, &desk);
  if (r.ok) {
    std::string error;
    EXPECT_TRUE(RenderDesktopAs(desk, SavedForm::kReadable, kMaxDesktopBytes, &r.saved, &error)) << error;
  }
  return r;
}

void ExpectSame(const std::string& text) {
  Result fast = Parse(DesktopReader::kFast, text), full = Parse(DesktopReader::kFull, text);
  EXPECT_EQ(fast.ok, full.ok) << text;
  EXPECT_EQ(fast.error, full.error) << text;
  EXPECT_EQ(fast.saved, full.saved) << text;
  // The fast reader given the text line by line, as a desktop file's
  // buffered read gives it, makes what it makes of the text whole.
  Result byLine = ParsePieces(text, true), whole = ParsePieces(text, false);
  EXPECT_EQ(byLine.ok, whole.ok) << text;
  EXPECT_EQ(byLine.saved, whole.saved) << text;
  if (whole.ok) {
    EXPECT_EQ(whole.saved, fast.saved) << text;
  }
}

// Files at the edges of what JSON allows and of what the fast reader takes
// on itself: each loads, or fails, the same way through both.
TEST(PmsimReaders, AgreeOnEdgesOfJson) {
  const char* const cases[] = {
      // Plain files, in every layout of blanks.
      "{}", " \t\r\n{ } \n", R"({"windows":[]})", "{\"windows\" :\n[ {\"text\" : \"A\" , \"x\":-5 } ] }",
      // Escapes, bytes above 0x7F, and the UTF-8 the text rules refuse.
      R"({"windows": [{"text": "\"\\\/\b\f\n\r\t\u0041\u00ff\u0000"}]})",
      "{\"windows\": [{\"text\": \"\xC3\xA9\"}]}", "{\"comment\": \"\xE2\x82\xAC \xF0\x9F\x98\x80\"}",
      R"({"comment": "\ud83d\ude00"})", R"({"comment": "\ud83d"})", R"({"comment": "\udc00x"})",
      R"({"windows": [{"text": "\u20ac"}]})", R"({"windows": [{"text": "\x"}]})", R"({"comment": "\u12"})",
      "{\"comment\": \"\xC0\x80\"}", "{\"comment\": \"\xED\xA0\x80\"}", "{\"comment\": \"\xF4\x90\x80\x80\"}",
      "{\"comment\": \"\xE2\x82\"}", "{\"comment\": \"a\x01\"}", "{\"comment\": \"\x7F\"}",
      // Keys spelled with escapes, and unknown or repeated ones.
      R"({"windows": [{"te\u0078t": "A"}]})", R"({"windows": [{"text": "A", "t\u0065xt": "B"}]})",
      // Numbers: signs, zero, the edges of 32 and 64 bits, fractions, exponents.
      R"({"windows": [{"x": -0, "y": 0, "cx": 2147483647, "cy": -2147483648}]})",
      R"({"windows": [{"x": 2147483648}]})", R"({"windows": [{"id": -0}]})", R"({"windows": [{"id": 01}]})",
      R"({"windows": [{"id": 4294967295, "pid": 999999999999999999}]})",
      R"({"windows": [{"posted": [[1, 18446744073709551615, 9223372036854775807]]}]})",
      R"({"windows": [{"posted": [[1, 18446744073709551616, 0]]}]})", R"({"windows": [{"x": -9223372036854775808}]})",
      R"({"windows": [{"x": 1.0}]})", R"({"windows": [{"x": 1e2}]})", R"({"windows": [{"x": 1E+2}]})",
      R"({"windows": [{"x": -}]})", R"({"windows": [{"x": +1}]})", R"({"windows": [{"x": .5}]})",
      // Literals, whole and cut.
      R"({"windows": [{"flashing": true, "vanishes": false, "text": null}]})", R"({"windows": [{"flashing": tru}]})",
      R"({"windows": [{"flashing": truex}]})", R"({"windows": [{"flashing": nul}]})",
      // What follows the document, what precedes it, and what is missing.
      "{} {}", "{}x", "{} \n", "\xEF\xBB\xBF{}", "\xEF\xBB\xBF{\"windows\": [{\"text\": \"A\"}]}", "", " ", "{",
      R"({"windows": [{"text": "A"})", R"({"windows": [{"text": "A"}]],)", R"({"windows": [,]})", R"({"windows": [{},]})",
      R"({"windows" [{}]})", R"({windows: []})", "{\"windows\": [{\"text\": \"A\x00\"}]}",
      // Process ids given after the children, which come first in document order.
      R"({"windows": [{"text": "P", "children": [{"text": "C", "tid": 4}], "pid": 9, "tid": 2}, {"pid": 3}]})",
      // References, sub-menus inline and by handle, faults and system values.
      R"({"windows": [{"hwnd": 256, "items": [{"id": 1, "submenu": {"items": [{"id": 2}]}}]},
                      {"items": [{"submenu": 256}]}, {"owner": 256, "frameOwner": 0}], "active": 256,
          "sysValues": {"7": 1, "12": -3}, "faults": [{"call": "DosBeep", "rc": 5, "times": 2}]})",
      R"({"windows": [{"owner": "0x80000009"}]})", R"({"sysValues": {"7": 1, "7": 2}})",
      // Line breaks between tokens, and where no token may hold one.
      "{\n\"windows\":\n[\n{\"text\":\n\"A\"\n,\"x\":\n-5}\n]\n}\n", "{\"comment\": \"a\nb\"}", "{\"windows\": [{\"x\": 1\n2}]}",
      "{\"windows\": [{\"flashing\": tr\nue}]}", "{\"comment\": \"a\\\nb\"}",
  };
  for (const char* c : cases) ExpectSame(c);
  // Strings and lists whose NUL bytes are part of the text.
  ExpectSame(std::string("{\"comment\": \"a\0b\"}", 17));
}

// Nesting at the limit and past it, and many windows, through both parsers.
TEST(PmsimReaders, AgreeOnDeepAndLargeFiles) {
  std::string deep = "{\"windows\": [";
  for (int i = 0; i < 300; ++i) deep += "{\"children\": [";
  for (int i = 0; i < 300; ++i) deep += "]}";
  ExpectSame(deep + "]}");
  ExpectSame(std::string(2000, '[') + std::string(2000, ']'));
  std::string many = "{\"windows\": [";
  for (int i = 0; i < 3000; ++i) many += std::string(i ? "," : "") + "{\"text\": \"W" + std::to_string(i) + "\", \"pid\": " + std::to_string(i % 7) + ", \"children\": [{}]}";
  ExpectSame(many + "]}");
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sample desktop and the fuzz targets' seed desktops, as they are and cut short at many places.
TEST(PmsimReaders, AgreeOnSampleAndSeedDesktops) {
  std::vector<std::string> texts{std::string(SampleDesktopText(), SampleDesktopSize())};
  for (const char* dir : {TEMBRIAL_SOURCE_DIR "/fuzz/desktops", TEMBRIAL_SOURCE_DIR "/fuzz/corpus/desktop"}) {
    DIR* d = opendir(dir);
    ASSERT_NE(d, nullptr) << dir;
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') texts.push_back(ReadFile(std::string(dir) + "/" + e->d_name));
    closedir(d);
  }
  ASSERT_GT(texts.size(), 2u);
  for (const std::string& text : texts) {
    ExpectSame(text);
    for (std::size_t cut = 1; cut < text.size(); cut += 1 + text.size() / 40) ExpectSame(text.substr(0, cut));
  }
}

}  // namespace
