// The KDE backend's pieces that need no KWin: the report as the script
// writes it (and as a hostile one might), the handles, PM's coordinates and
// the script's own text.
#include <gtest/gtest.h>

#include <string>

#include "kde_windows.h"
#include "kwin_script.h"

namespace {

// Feeds hand-written JSON reports to ParseKwinReport and checks which windows come out, in what
// order and with which fields. The remaining tests call the handle, coordinate, script source and
// id functions directly with fixed values, so no session bus or display is needed. The two ids
// here are well-formed and differ, which the ordering, owner and handle tests rely on. Each test
// builds its own data, so they can run in any order.
const char kA[] = "{c9a52d32-fa37-423c-ab76-a4c79f287c5c}";
const char kB[] = "{55a5203b-044c-4e68-9783-c27d2c45b78d}";

// The extra text is spliced in raw before the closing brace, so it must start with a comma. The id
// is not escaped either, which lets a test pass a malformed one.
std::string Window(const std::string& id, int stacking, const std::string& extra = "") {
  return "{\"id\":\"" + id + "\",\"caption\":\"t" + std::to_string(stacking) + "\",\"stacking\":" +
         std::to_string(stacking) + ",\"client\":[10,20,300,200],\"frame\":[8,0,304,222]" + extra + "}";
}

// The window with stacking 1 is written first and the one with stacking 7 second, so the expected
// order can only come from sorting by stacking, highest first.
TEST(KwinReport, WindowsComeTopFirstWithOwnersAndStates) {
  std::string text = "{\"screens\":[0,0,1280,1024],\"windows\":[" + Window(kA, 1, ",\"owner\":\"" + std::string(kB) + "\",\"minimized\":true") +
                     "," + Window(kB, 7, ",\"active\":true,\"pid\":4242,\"x11\":4194316") + "]}";
  KwinDesktop d;
  std::string why;
  ASSERT_TRUE(ParseKwinReport(text, 100, &d, &why)) << why;
  ASSERT_EQ(d.windows.size(), 2u);
  EXPECT_EQ(d.windows[0].id, kB);
  EXPECT_TRUE(d.windows[0].active);
  EXPECT_EQ(d.windows[0].pid, 4242u);
  EXPECT_EQ(d.windows[0].x11Window, 4194316u);
  EXPECT_EQ(d.windows[1].ownerId, kB);
  EXPECT_TRUE(d.windows[1].minimized);
  EXPECT_EQ(d.windows[1].caption, "t1");
}

// A text that is broken as a whole makes the parse fail, while a bad entry is only left out and
// the parse still succeeds. A pid out of range costs the window its pid, not its place in the
// list.
TEST(KwinReport, HostileEntriesAreDroppedOrRefused) {
  struct Case {
    const char* name;
    std::string text;
    bool parses;
    std::size_t windows;
  } cases[] = {
      {"not json", "{\"screens\":", false, 0},
      {"no screens", "{\"windows\":[]}", false, 0},
      {"bad id", "{\"screens\":[0,0,1,1],\"windows\":[" + Window("{1};alert(1)", 1) + "]}", true, 0},
      {"duplicate id", "{\"screens\":[0,0,1,1],\"windows\":[" + Window(kA, 1) + "," + Window(kA, 2) + "]}", true, 1},
      {"fractional place", "{\"screens\":[0,0,1,1],\"windows\":[{\"id\":\"" + std::string(kA) +
                               "\",\"client\":[1.5,0,1,1],\"frame\":[0,0,1,1]}]}", true, 0},
      {"negative size", "{\"screens\":[0,0,1,1],\"windows\":[{\"id\":\"" + std::string(kA) +
                            "\",\"client\":[0,0,-1,1],\"frame\":[0,0,1,1]}]}", true, 0},
      {"huge pid", "{\"screens\":[0,0,1,1],\"windows\":[" + Window(kA, 1, ",\"pid\":1e300") + "]}", true, 1},
  };
  for (const Case& c : cases) {
    KwinDesktop d;
    std::string why;
    EXPECT_EQ(ParseKwinReport(c.text, 100, &d, &why), c.parses) << c.name;
    EXPECT_EQ(d.windows.size(), c.windows) << c.name;
    // A pid of 1e300 must read as 0, the same value as when the report gives none.
    for (const KwinWindow& w : d.windows) EXPECT_EQ(w.pid, 0u) << c.name;
  }
}

TEST(KwinReport, LongCaptionIsCutBetweenCharacters) {
  std::string text = "{\"screens\":[0,0,1,1],\"windows\":[{\"id\":\"" + std::string(kA) +
                     "\",\"caption\":\"ab\xC3\xA9\xC3\xA9\",\"client\":[0,0,1,1],\"frame\":[0,0,1,1]}]}";
  // The caption is 6 bytes: two letters and two characters of 2 bytes each. The limit of 5 falls
  // inside the last character, so the cut goes back to 4 bytes.
  KwinDesktop d;
  std::string why;
  ASSERT_TRUE(ParseKwinReport(text, 5, &d, &why));
  EXPECT_EQ(d.windows[0].caption, "ab\xC3\xA9");
}

TEST(KwinHandles, StableAcrossSpellingsAndCollisionsResolvedByIdOrder) {
  std::string upper = kA;
  for (char& c : upper) c = (char)std::toupper((unsigned char)c);
  EXPECT_EQ(HandleFromKwinId(kA), HandleFromKwinId(upper));
  // Every handle has its top bit set.
  EXPECT_GE(HandleFromKwinId(kA), 0x80000000u);
  std::vector<KwinWindow> one(2), other(2);
  // The same id twice stands for two ids whose handles collide.
  one[0].id = kB, one[1].id = kA;
  other[0].id = kA, other[1].id = kB;
  // Both lists hold the same ids in opposite order; each id must get the same handle in both, so a
  // handle does not depend on where the window stands in the report.
  AssignHandles(&one);
  AssignHandles(&other);
  EXPECT_EQ(one[1].handle, other[0].handle);
  EXPECT_EQ(one[0].handle, other[1].handle);
  std::vector<KwinWindow> clash(2);
  clash[0].id = kB, clash[1].id = kB;
  AssignHandles(&clash);
  EXPECT_NE(clash[0].handle, clash[1].handle);
}

TEST(KwinPlaces, PmCoordinatesAndTheCornerThatSizeKeeps) {
  KwinRect screens{0, 0, 1280, 1024};
  KwinWindow w;
  w.client = {10, 20, 300, 200};  // a decoration of 2 at the sides, 20 above, 2 below
  w.frame = {8, 0, 304, 222};
  // PM counts y upwards from the bottom of the screens to the window's bottom edge: 20 + 200 = 220
  // from the top, so 1024 - 220 = 804.
  SWP p = PmPlaceOf(w.client, screens);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 1024 - 220);
  EXPECT_EQ(p.cx, 300);
  EXPECT_EQ(p.cy, 200);
  // The target is the client's lower left corner, but the result is the frame: x is 100 - 2 = 98,
  // and the client's bottom at 1024 - 50 = 974 puts the frame's top at 974 - 220 = 754.
  KwinRect moved = FrameForMove(w, screens, 100, 50);
  EXPECT_EQ(moved.x, 98);
  EXPECT_EQ(moved.y + 20 + 200, 1024 - 50);  // the client's bottom edge at PM's y 50
  EXPECT_EQ(moved.width, 304);
  // The decoration is added to the client size: 400 + 4 and 100 + 22. The frame's bottom stays at
  // 222, so its top moves to 100.
  KwinRect sized = FrameForSize(w, 400, 100);
  EXPECT_EQ(sized.width, 404);
  EXPECT_EQ(sized.height, 122);
  EXPECT_EQ(sized.y + sized.height, w.frame.y + w.frame.height);  // the bottom stays
  EXPECT_EQ(sized.x, w.frame.x);
  // A screen box that does not start at 0 (a screen left of or above the first).
  KwinRect wide{-1280, -100, 2560, 1124};
  // x is counted from the left edge of the box: 10 + 1280 = 1290. The box ends at -100 + 1124 =
  // 1024, so y is the same as before.
  EXPECT_EQ(PmPlaceOf(w.client, wide).x, 1290);
  EXPECT_EQ(PmPlaceOf(w.client, wide).y, 1024 - 220);
}

TEST(KwinScript, HoldsOnlyTheBusNameAndNumbers) {
  std::string s = KwinScriptSource(":1.42", 1234567);
  ASSERT_FALSE(s.empty());
  // The token is written as a string because a JavaScript number holds integers exactly only up to
  // 2^53, and the token has 64 bits.
  EXPECT_NE(s.find("var bus = \":1.42\", token = \"1234567\";"), std::string::npos);
  EXPECT_EQ(s.find('@'), std::string::npos);
  // Besides names without the unique form, these hold a quote, a line break or a backslash, which
  // could end or change the string literal in the script.
  for (const char* bad : {"", ":", "org.kde.KWin", ":1.42\"", ":1\n2", ":1.4\\2", ":1.4'2"})
    EXPECT_TRUE(KwinScriptSource(bad, 1).empty()) << bad;
}

TEST(KwinIds, OnlyTheUuidShape) {
  EXPECT_TRUE(KwinIdIsWellFormed(kA));
  // Each text breaks one rule: missing content or braces, a digit that is not hexadecimal, text
  // after the closing brace, or another sign in place of a hyphen.
  for (const char* bad : {"", "{}", "c9a52d32-fa37-423c-ab76-a4c79f287c5c", "{c9a52d32-fa37-423c-ab76-a4c79f287c5g}",
                          "{c9a52d32-fa37-423c-ab76-a4c79f287c5c}x", "{c9a52d32+fa37-423c-ab76-a4c79f287c5c}"})
    EXPECT_FALSE(KwinIdIsWellFormed(bad)) << bad;
}

}  // namespace
