// sway's tree read into PM's windows: the order, the facts, our marks, and
// answers that no sound sway gives.
#include <gtest/gtest.h>

#include <string>

#include "sway_tree.h"

namespace {

// A view's JSON with the fields that the reader looks at.
std::string View(int id, const std::string& type, const std::string& name, const std::string& more = "") {
  // name is pasted in as raw JSON, so a caller brings its own quotes ("\"tiled\"") or a value that
  // is no string (42). more must start with a comma; as it lands after shell and pid, it can also
  // give one of them a second time. The pid is 1000 plus the id.
  return "{\"id\":" + std::to_string(id) + ",\"type\":\"" + type + "\",\"name\":" + name +
         ",\"shell\":\"xdg_shell\",\"pid\":" + std::to_string(1000 + id) +
         ",\"rect\":{\"x\":100,\"y\":75,\"width\":320,\"height\":215},"
         "\"window_rect\":{\"x\":2,\"y\":0,\"width\":316,\"height\":213},"
         "\"deco_rect\":{\"x\":0,\"y\":0,\"width\":320,\"height\":25}" +
         more + ",\"nodes\":[],\"floating_nodes\":[]}";
}

// A layout of 1280x800: workspace 1 with a tiled view (6), a floating one
// (7) focused before it, and the scratchpad with one view (8) of ours.
std::string Layout() {
  // The scratchpad's output is listed first in nodes, but focus names 3 before 2; likewise view 7
  // sits in floating_nodes, yet stands before 6 in its workspace's focus. Reading in plain
  // document order would therefore give 8, 6, 7.
  return "{\"id\":1,\"type\":\"root\",\"rect\":{\"x\":0,\"y\":0,\"width\":1280,\"height\":800},\"focus\":[3,2],"
         "\"nodes\":["
         "{\"id\":2,\"type\":\"output\",\"name\":\"__i3\",\"nodes\":[{\"id\":90,\"type\":\"workspace\",\"name\":\"__i3_scratch\","
         "\"num\":-1,\"nodes\":[],\"floating_nodes\":[" +
         View(8, "floating_con", "\"hidden\"", ",\"marks\":[\"_tembrial_hidden:8:t:1:0:0:640:800\"]") +
         "]}]},"
         "{\"id\":3,\"type\":\"output\",\"name\":\"HEADLESS-1\",\"nodes\":[{\"id\":4,\"type\":\"workspace\",\"name\":\"1\","
         "\"num\":1,\"focus\":[7,6],\"nodes\":[" +
         View(6, "con", "\"tiled\"") + "],\"floating_nodes\":[" +
         View(7, "floating_con", "\"floating\"", ",\"focused\":true,\"urgent\":true") + "]}]}]}";
}

TEST(SwayTree, ListsViewsInFocusOrderWithTheirFacts) {
  SwayTree tree;
  std::string error;
  ASSERT_TRUE(ParseSwayTree(Layout(), &tree, &error)) << error;
  ASSERT_EQ(tree.windows.size(), 3u);
  EXPECT_EQ(tree.bounds.width, 1280);
  const SwayWindow &floating = tree.windows[0], &tiled = tree.windows[1], &hidden = tree.windows[2];
  // Focus order from the root down: output 3 before 2, and in its workspace 7 before 6, so 7, 6,
  // 8.
  EXPECT_EQ(floating.id, 7);
  EXPECT_EQ(tiled.id, 6);
  EXPECT_EQ(hidden.id, 8);
  EXPECT_EQ(floating.title, "floating");
  EXPECT_TRUE(floating.floating && floating.focused && floating.urgent && !floating.inScratchpad);
  EXPECT_FALSE(tiled.floating || tiled.focused);
  EXPECT_EQ(tiled.pid, 1006u);
  EXPECT_EQ(tiled.workspace, 1);
  // The window's own area, and the container with the title bar above rect.
  EXPECT_EQ(floating.content.x, 102);
  // window_rect is relative to rect: x is 100 + 2 = 102, y is 75 + 0 = 75, while the size is
  // window_rect's own.
  EXPECT_EQ(floating.content.y, 75);
  EXPECT_EQ(floating.content.width, 316);
  EXPECT_EQ(floating.content.height, 213);
  // The title bar's 25 rows lie above rect, so the container starts at 75 - 25 = 50 and is 215 +
  // 25 = 240 high.
  EXPECT_EQ(floating.container.y, 50);
  EXPECT_EQ(floating.container.height, 240);
  EXPECT_TRUE(hidden.inScratchpad && hidden.hiddenByUs);
  // The place comes from the mark, not from the node: sway reports view 8 as a floating_con 320
  // wide, but its mark says t (tiled) and 640.
  EXPECT_FALSE(hidden.hidden.floating);
  EXPECT_EQ(hidden.hidden.container.width, 640);
}

TEST(SwayTree, OwnersComeFromTransientForAmongX11Windows) {
  // transient_for holds an X11 window number, while owner is a container id. 4194305 is the window
  // of container 5, so the dialog's owner is 5; 99 belongs to no view listed, which leaves 0.
  // Without a focus list the views come in the order of nodes.
  std::string text = "{\"id\":1,\"type\":\"root\",\"rect\":{\"x\":0,\"y\":0,\"width\":10,\"height\":10},\"nodes\":["
         "{\"id\":5,\"type\":\"con\",\"name\":\"main\",\"shell\":\"xwayland\",\"window\":4194305},"
         "{\"id\":6,\"type\":\"con\",\"name\":\"dialog\",\"shell\":\"xwayland\",\"window\":4194306,"
         "\"window_properties\":{\"transient_for\":4194305}},"
         "{\"id\":7,\"type\":\"con\",\"name\":\"stray\",\"shell\":\"xwayland\",\"window\":4194307,"
         "\"window_properties\":{\"transient_for\":99}}]}";
  SwayTree tree;
  std::string error;
  ASSERT_TRUE(ParseSwayTree(text, &tree, &error)) << error;
  ASSERT_EQ(tree.windows.size(), 3u);
  EXPECT_EQ(tree.windows[0].owner, 0);
  EXPECT_EQ(tree.windows[1].owner, 5);
  EXPECT_EQ(tree.windows[2].owner, 0);
  EXPECT_TRUE(tree.windows[1].x11);
}

TEST(SwayTree, HostileAnswersGiveAReasonOrAreSkipped) {
  // windows counts only where parses is true; a refused answer is checked for a reason instead.
  struct Case {
    const char* what;
    std::string text;
    bool parses;
    std::size_t windows;
  };
  // Left open after "nodes":, so that each case supplies the list, or what stands in its place,
  // and the closing brace.
  std::string root = "{\"id\":1,\"type\":\"root\",\"rect\":{\"x\":0,\"y\":0,\"width\":10,\"height\":10},\"nodes\":";
  std::string deep;
  // Each turn opens a list and a container in it, and the loop below closes them in pairs. View 9
  // ends up 300 containers down, where the reader is expected to leave it out without refusing the
  // answer.
  for (int i = 0; i < 300; ++i) deep += "[{\"id\":" + std::to_string(100 + i) + ",\"type\":\"con\",\"nodes\":";
  deep += "[" + View(9, "con", "\"deep\"") + "]";
  for (int i = 0; i < 300; ++i) deep += "}]";
  // Broken syntax, a missing or unusable root rectangle and numbers beyond a double refuse the
  // whole answer; a bad entry in a sound answer costs only itself. The id 4294901761 still fits 32
  // bits, being 65535 short of 2^32, so it is the handle made from it that would not. The NUL is
  // added as a std::string of length 1, since a literal would end at it and drop the byte.
  const Case cases[] = {
      {"not JSON", "i3-ipc{", false, 0},
      {"an array", "[]", false, 0},
      {"no rectangle", "{\"id\":1,\"nodes\":[]}", false, 0},
      {"a rectangle of strings", "{\"rect\":{\"x\":\"0\",\"y\":0,\"width\":1,\"height\":1}}", false, 0},
      {"nodes of the wrong kind", root + "{\"a\":1}}", true, 0},
      {"a view without an id, one with id 0, one whose handle would pass 32 bits",
       root + "[" + View(0, "con", "\"r\"") + ",{\"type\":\"con\",\"shell\":\"x\"}," + View(5, "con", "\"ok\"") +
           ",{\"id\":4294901761,\"type\":\"con\",\"shell\":\"x\"}]}",
       true, 1},
      {"an id twice", root + "[" + View(6, "con", "\"a\"") + "," + View(6, "con", "\"b\"") + "]}", true, 1},
      {"a title that is no string", root + "[" + View(6, "con", "42") + "]}", true, 1},
      {"nesting too deep to follow", root + deep + "}", true, 0},
      {"a field nested deeper than any stack", root + "[" + View(5, "con", "\"ok\"") + "],\"x\":" + std::string(100000, '[') +
           std::string(100000, ']') + "}", true, 1},
      {"a lone surrogate in an escape", root + "[" + View(6, "con", "\"\\ud800\"") + "]}", false, 0},
      {"a number too large for any reader", root + "[],\"percent\":1e999}", false, 0},
      {"a number too small, taken as zero", root + "[],\"percent\":1e-999}", true, 0},
      {"the largest double, and just past it", root + "[],\"a\":1.7976931348623157e308,\"b\":-1.8e308}", false, 0},
      {"a fraction longer than a short buffer", root + "[],\"percent\":0." + std::string(100, '3') + "e-2}", true, 0},
      {"text after the object", root + "[]} {}", false, 0},
      {"a NUL byte ends the answer", root + "[" + View(5, "con", "\"ok\"") + "]}" + std::string(1, '\0') + "junk", true, 1},
      {"a byte order mark", "\xEF\xBB\xBF" + root + "[" + View(5, "con", "\"ok\"") + "]}", true, 1},
      {"a field given twice: the last counts", root + "[" + View(5, "con", "\"ok\"", ",\"shell\":7") + "]}", true, 0},
      {"a list given twice: the last counts", root + "[" + View(5, "con", "\"a\"") + "],\"nodes\":[" + View(6, "con", "\"b\"") + "]}",
       true, 1},
  };
  for (const Case& c : cases) {
    SwayTree tree;
    std::string error;
    // EXPECT, not ASSERT, so that one failing case does not keep the later ones from running; what
    // names the case.
    EXPECT_EQ(ParseSwayTree(c.text, &tree, &error), c.parses) << c.what;
    if (c.parses) {
      EXPECT_EQ(tree.windows.size(), c.windows) << c.what;
    } else {
      EXPECT_FALSE(error.empty()) << c.what;
    }
  }
}

TEST(SwayTree, TitlesKeepEveryByteThatIsUtf8) {
  // The doubled backslashes leave the escapes for the JSON reader to resolve, whereas the \x bytes
  // go into the text raw.
  std::string root = "{\"id\":1,\"type\":\"root\",\"rect\":{\"x\":0,\"y\":0,\"width\":10,\"height\":10},\"nodes\":[";
  // Control characters escaped as JSON has them, a line break, UTF-8, and bytes that are not UTF-8.
  std::string title = "\"a\\u0001\\r\\nb \xE2\x82\xAC \xFF\xC3(\xED\xA0\x80\"";
  SwayTree tree;
  std::string error;
  ASSERT_TRUE(ParseSwayTree(root + View(6, "con", title) + "]}", &tree, &error)) << error;
  ASSERT_EQ(tree.windows.size(), 1u);
  EXPECT_EQ(tree.windows[0].title,
            "a\x01\r\nb \xE2\x82\xAC \xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(SwayTree, OurMarksReadBackOnlyWhole) {
  HiddenPlace p;
  p.con = 12;
  p.floating = true;
  // The negative workspace and x check that signs survive the trip through the mark's text.
  p.workspace = -1;
  p.container = {-5, 30, 320, 240};
  std::string mark = HiddenMark(p);
  HiddenPlace back;
  ASSERT_TRUE(ReadHiddenMark(mark, &back));
  EXPECT_EQ(back.con, 12);
  EXPECT_TRUE(back.floating);
  EXPECT_EQ(back.workspace, -1);
  EXPECT_EQ(back.container.x, -5);
  EXPECT_EQ(back.container.height, 240);
  // In turn: a foreign mark, one with a character too many, one that lost its last field (the
  // height), one with a kind letter that is not known, and one whose id has 20 digits, more than
  // 64 bits hold.
  for (const std::string& other : {std::string("mine"), mark + "x", mark.substr(0, mark.rfind(':')),
                                   std::string("_tembrial_hidden:12:q:1:0:0:1:1"),
                                   std::string("_tembrial_hidden:99999999999999999999:t:1:0:0:1:1")})
    EXPECT_FALSE(ReadHiddenMark(other, &back)) << other;
}

}  // namespace
