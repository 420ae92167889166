// SPDX-License-Identifier: GPL-3.0-or-later
// The widget-free rules of the desktop integration: where the window opens.
#include "WindowPosition.h"

#include <gtest/gtest.h>


namespace {

TEST(WindowPos, TextRoundTrips)
{
    EXPECT_EQ(FormatWindowPos({120, -8}), "120,-8");
    EXPECT_EQ(ParseWindowPos("120,-8"), QPoint(120, -8));
    EXPECT_EQ(ParseWindowPos(" 3 , 4 "), QPoint(3, 4));
    // A place is two whole numbers, or four with a size; one, three or five numbers, fractions and
    // empty parts are refused whole.
    for (const char* bad : {"", "12", "1,2,3", "a,b", "1.5,2", ",", "12,", "1,2,3,4,5", "1,2,3,x"})
        EXPECT_EQ(ParseWindowPos(bad), std::nullopt) << bad;
}

TEST(WindowPos, KeepsASizeBesideThePlace)
{
    EXPECT_EQ(FormatWindowPos({120, -8}, QSize(1280, 800)), "120,-8,1280,800");
    EXPECT_EQ(ParseWindowPos("120,-8,1280,800"), QPoint(120, -8));
    EXPECT_EQ(ParseWindowSize(" 120 ,-8, 1280 ,800"), QSize(1280, 800));
    // The first entry is a valid place that merely has no size; a width or height of zero or less
    // counts as none.
    for (const char* none : {"120,-8", "1,2,0,800", "1,2,-5,800", "1,2,3"})
        EXPECT_EQ(ParseWindowSize(none), std::nullopt) << none;
}

struct PlaceCase {
    const char* name;
    QPoint saved;
    QPoint expected;
};

// GoogleTest finds this by its name and prints the case's name in failures instead of its raw
// bytes.
void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlaceWindowCases : public ::testing::TestWithParam<PlaceCase> {};

// Two screens side by side, the left one primary, each with a 30 pixel
// panel at the top; the window's frame is 400 x 300 with a 24 pixel title.
TEST_P(PlaceWindowCases, KeepsTheTitleBarReachable)
{
    const QRect left(0, 30, 1000, 770);
    const QRect right(1000, 30, 800, 570);
    EXPECT_EQ(PlaceWindow(GetParam().saved, {400, 300}, 24, {left, right}, left), GetParam().expected);
}

// The centre of the left screen's free area: (1000 - 400) / 2 = 300 across, and 30 + (770 - 300) /
// 2 = 265 down.
const QPoint kCentred(300, 265);

// The right screen ends at x = 1800, so 1736 leaves 64 pixels to grab and is kept, while 1737
// leaves 63 and is not. At y = 790 the title would reach 814, past the bottom at 800.
INSTANTIATE_TEST_SUITE_P(
    Positions, PlaceWindowCases,
    ::testing::Values(PlaceCase{"OnThePrimary", {100, 100}, {100, 100}},
                      PlaceCase{"OnTheSecond", {1200, 200}, {1200, 200}},
                      PlaceCase{"AcrossBothScreens", {800, 100}, {800, 100}},
                      PlaceCase{"BodyBelowTheScreenTitleOnIt", {100, 700}, {100, 700}},
                      PlaceCase{"GrabWidthLeftAtTheRightEdge", {1736, 100}, {1736, 100}},
                      PlaceCase{"LessThanGrabWidthLeft", {1737, 100}, kCentred},
                      PlaceCase{"UnderThePanel", {100, 10}, kCentred},
                      PlaceCase{"TitleCutAtTheBottom", {100, 790}, kCentred},
                      PlaceCase{"ScreenUnpluggedSinceSaved", {2200, 100}, kCentred},
                      // Below the smaller right screen, beside the taller left one.
                      PlaceCase{"InTheGapBelowTheSecond", {1200, 650}, kCentred},
                      PlaceCase{"FarAway", {-5000, -5000}, kCentred}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PlaceWindow, LargerThanThePrimaryGoesToItsCorner)
{
    // Centring would give (-50, -20), with the title bar off the screen, so the free area's corner
    // is used.
    const QRect primary(0, 30, 300, 200);
    EXPECT_EQ(PlaceWindow({5000, 0}, {400, 300}, 24, {primary}, primary), QPoint(0, 30));
}

}  // namespace
