// The failure report, the call scope, load and unload, the image-object view.
#include <gtest/gtest.h>

#include <string>

#include "frame/bitmap_view.h"
#include "frame/call_scope.h"
#include "frame/library.h"
#include "frame/report.h"
#include "platform/os/os.h"
#include "tests/testkit/testkit.h"

namespace qor {
namespace {

TEST(FailureReport, LineFormatForAStatus) {
  testkit::LogCapture log;
  report_status(kReportHSVToRGB, ippStsSizeErr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0],
            "ImageIpp(417)_HSVToRGB()_ippStsSizeErr: Incorrect value for data size.\r\n");
}

// Each case checks one rule. A path unit keeps only what follows its last backslash, and a unit
// ending in a backslash leaves an empty name. The largest unsigned line prints in full. A null or
// empty message leaves the text empty. Percent signs pass through untouched, since the message is
// an argument and not the format.
TEST(FailureReport, MessagesAreCopiedUnchangedAndUnitsCutAtTheLastBackslash) {
  struct Case {
    ReportSite site;
    const char* message;
    const char* line;
  };
  // clang-format off
  const Case cases[] = {
    {{"ImageIpp", 1, "Op"}, "100% done %s %d", "ImageIpp(1)_Op()_100% done %s %d\r\n"},
    {{"D:\\src\\lib\\QorIpp", 301, "ippResizeEx"}, "input EINVAL", "QorIpp(301)_ippResizeEx()_input EINVAL\r\n"},
    {{"QorIpp\\", 7, "X"}, "m", "(7)_X()_m\r\n"},
    {{"ImageIpp", 4294967295u, "Big"}, "", "ImageIpp(4294967295)_Big()_\r\n"},
    {{"ImageIpp", 2, "Null"}, nullptr, "ImageIpp(2)_Null()_\r\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A new capture for each case, so that exactly one line is seen per case.
    testkit::LogCapture log;
    report_message(c.site, c.message);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], c.line);
  }
}

// report_message converts only the first kMessageChars - 1 = 2047 of the 5000 bytes, so the line
// holds 2047 x's before "\r\n".
TEST(FailureReport, LongMessageKeepsAtMost2047Characters) {
  const std::string message(5000, 'x');
  testkit::LogCapture log;
  report_message({"U", 1, "N"}, message.c_str());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "U(1)_N()_" + std::string(2047, 'x') + "\r\n");
}

// finish returns 1 for any status at or above 0, so ippStsDoubleSize passes like ippStsNoErr and
// neither writes a line.
TEST(CallScope, WarningsSucceedErrorsReportOnce) {
  testkit::LogCapture log;
  {
    CallScope call(kReportBlurImage);
    EXPECT_EQ(call.finish(ippStsNoErr), 1);
    EXPECT_EQ(call.finish(ippStsDoubleSize), 1);
  }
  EXPECT_TRUE(log.lines().empty());
  {
    CallScope call(kReportMorphImage);
    // finish_at writes the line with 1687 in place of the site's 1660. The following finish finds
    // reported_ already set, so it only returns 0.
    EXPECT_EQ(call.finish_at(1687, ippStsErr), 0);
    EXPECT_EQ(call.finish(ippStsSizeErr), 0);  // a second failure does not log again
  }
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0],
            "ImageIpp(1687)_MorphImage()_ippStsErr: Unknown/unspecified error, -2.\r\n");
}

// The thrown bad_alloc stops inside guarded, which returns the given 0; without a throw, the
// body's own result comes back.
TEST(CallScope, GuardedTurnsExceptionsIntoTheFailureResult) {
  EXPECT_EQ(guarded(0, []() -> int { throw std::bad_alloc(); }), 0);
  EXPECT_EQ(guarded(0, [] { return 1; }), 1);
}

// The checks count from the values read first, not from zero. The second process_detach finds the
// flag already set by the first exchange, so the shutdown count rises by one only.
TEST(Library, UnloadShutsTheGraphicsRuntimeDownAtMostOnce) {
  const int startups = os::graphics_startup_count();
  const int shutdowns = os::graphics_shutdown_count();
  process_attach();
  EXPECT_EQ(os::graphics_startup_count(), startups + 1);
  process_detach(true);
  process_detach(true);
  EXPECT_EQ(os::graphics_shutdown_count(), shutdowns + 1);
}

// A 3 x 2 bitmap at 32 bits has a pitch of 3 x 4 = 12 bytes here. An empty object has no bits, so
// has_pixels is false. An 8-bit object has pixels but fails is_bgra32.
TEST(BitmapView, ReadsGeometryAndRefusesObjectsWithoutPixels) {
  testkit::Bitmap image(3, 2, {});
  const BitmapView view(image.get());
  EXPECT_TRUE(view.is_bgra32());
  EXPECT_EQ(view.width(), 3);
  EXPECT_EQ(view.height(), 2);
  EXPECT_EQ(view.pitch(), 12);
  EXPECT_FALSE(BitmapView(nullptr).has_pixels());
  testkit::Bitmap empty;
  EXPECT_FALSE(BitmapView(empty.get()).has_pixels());
  testkit::Bitmap grey;
  ImageAllocate(grey.get(), 4, 4, 8);
  EXPECT_TRUE(BitmapView(grey.get()).has_pixels());
  EXPECT_FALSE(BitmapView(grey.get()).is_bgra32());
  testkit::Bitmap target;
  // With a null object, allocate_bgra32 returns a default view without calling ImageAllocate.
  EXPECT_TRUE(allocate_bgra32(target.get(), 5, 4).is_bgra32());
  EXPECT_FALSE(allocate_bgra32(nullptr, 5, 4).has_pixels());
}

}  // namespace
}  // namespace qor
