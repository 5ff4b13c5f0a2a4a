// The book of window enumerations that X11, Wayland and KDE share: the
// handles it gives (and gives again or not), the children in order, and the
// invalid-enumeration error for every handle that names no open one.
#include <gtest/gtest.h>

#include <string>

#include "error_record.h"
#include "window_enumerations.h"

namespace {

using Handles = WindowEnumerations::Handles;

// The first two handles are 0x00030001 and 0x00030002. With the first one ended, a reusing book
// gives 0x00030001 again, while the other goes on to 0x00030003.
TEST(WindowEnumerations, EndedHandleIsGivenAgainOnlyWhereTheBookReuses) {
  struct Case {
    Handles handles;
    HENUM third;
  } cases[] = {{Handles::kReuseEnded, 0x00030001}, {Handles::kNeverAgain, 0x00030003}};
  for (const Case& c : cases) {
    WindowEnumerations book(c.handles);
    EXPECT_EQ(book.Begin({}), 0x00030001u);
    EXPECT_EQ(book.Begin({}), 0x00030002u);
    EXPECT_EQ(book.End(0x00030001), TRUE);
    EXPECT_EQ(book.Begin({}), c.third);
  }
}

TEST(WindowEnumerations, HandsOutTheChildrenInOrderThenZeroWithoutError) {
  WindowEnumerations book;
  ClearPmError();
  HENUM h = book.Begin({0x40, 0x41});
  EXPECT_EQ(book.Next(h), 0x40u);
  EXPECT_EQ(book.Next(h), 0x41u);
  EXPECT_EQ(book.Next(h), 0u);
  // Covers all three calls of Next: running out of children is a normal end, told from a bad
  // handle only by the absence of an error.
  EXPECT_FALSE(PeekPmError(nullptr, nullptr));
  EXPECT_FALSE(book.Find(book.Begin({}, false))->growing);
  EXPECT_TRUE(book.Find(book.Begin({}, true))->growing);
}

TEST(WindowEnumerations, HandleThatNamesNoOpenEnumerationRecordsTheError) {
  WindowEnumerations book;
  HENUM open = book.Begin({0x40});
  HENUM ended = book.Begin({0x41});
  ASSERT_EQ(book.End(ended), TRUE);
  // A book of its own, since Clear would also drop the handle that must stay open in book.
  WindowEnumerations forgotten;
  HENUM gone = forgotten.Begin({0x42});
  forgotten.Clear();
  // In order: zero, the base without a number, a handle already ended, and one never given
  // (0x00030006).
  for (HENUM bad : {HENUM(0), HENUM(0x00030000), ended, HENUM(open + 5)}) {
    SCOPED_TRACE(bad);
    ClearPmError();
    EXPECT_EQ(book.Next(bad), 0u);
    ERRORID id = 0;
    std::string message;
    ASSERT_TRUE(PeekPmError(&id, &message));
    EXPECT_EQ(id, kErrInvalidEnum);
    EXPECT_EQ(message, "Invalid enumeration handle");
    // Cleared again so that the error found after End is End's own.
    ClearPmError();
    EXPECT_EQ(book.End(bad), FALSE);
    EXPECT_TRUE(PeekPmError(nullptr, nullptr));
  }
  ClearPmError();
  EXPECT_EQ(forgotten.Next(gone), 0u);
  EXPECT_TRUE(PeekPmError(nullptr, nullptr));
  // The refused calls have neither ended the open enumeration nor moved its position.
  EXPECT_EQ(book.Next(open), 0x40u);
}

}  // namespace
