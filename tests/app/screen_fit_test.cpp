// A window asked to stand somewhere stands whole on the work area of the
// screen that holds that point, or of the nearest screen.
#include <gtest/gtest.h>

#include "screen_fit.h"

using spoolwave::keptOnScreen;
using spoolwave::ScreenArea;

namespace {

// Two screens side by side: a panel along the left one's foot, a bar along
// the right one's head.
const std::vector<ScreenArea> kScreens = {
    {wxRect(0, 0, 640, 800), wxRect(0, 0, 640, 770)},
    {wxRect(640, 0, 640, 800), wxRect(640, 24, 640, 776)},
};
const wxSize kDeck(317, 188);

TEST(ScreenFit, AWindowStandsWholeOnTheScreenThatHoldsItsCornerOrTheNearest) {
    const struct {
        const char* name;
        wxPoint asked;
        wxPoint stands;
    } cases[] = {
        {"whole where asked", {0, 0}, {0, 0}},
        {"whole where asked, on the right", {700, 100}, {700, 100}},
        {"far off both: the nearest, its corner", {5000, 5000}, {963, 612}},
        {"beyond the right edge", {5000, 300}, {963, 300}},
        {"above and left of both", {-50, -50}, {0, 0}},
        {"on the left, reaching into the right", {600, 100}, {323, 100}},
        {"on the left, over its panel", {100, 780}, {100, 582}},
        {"on the right, under its bar", {700, 0}, {700, 24}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keptOnScreen(c.asked, kDeck, kScreens), c.stands) << c.name;
}

TEST(ScreenFit, AWindowLargerThanTheWorkAreaStandsAtItsCorner) {
    EXPECT_EQ(keptOnScreen({10, 10}, wxSize(700, 900), kScreens), wxPoint(0, 0));
}

TEST(ScreenFit, WithNoScreensKnownTheWindowStandsWhereAsked) {
    EXPECT_EQ(keptOnScreen({5000, 5000}, kDeck, {}), wxPoint(5000, 5000));
}

}  // namespace
