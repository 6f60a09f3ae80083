// The heartbeat's position display on a real deck window.
#include <gtest/gtest.h>

#include "deck_test.h"

using namespace std::chrono_literals;

class Heartbeat : public testing::Test {
protected:
    void SetUp() override { resetDeckToStartState(); }
    void TearDown() override { resetDeckToStartState(); }
};

// Both library queries fail without a tape; the wrapped quotient is 0, so the
// slider shows 0 and the transport word becomes "Stopped" on every tick.
TEST_F(Heartbeat, WithoutATapeShowsZeroAndStopped) {
    deck().TapeSlider->SetValue(57);
    deck().WxStatusBar1->SetStatusText("Playing", 1);
    ASSERT_TRUE(pumpUntil([] { return deck().TapeSlider->GetValue() == 0; }, 2s));
    EXPECT_TRUE(pumpUntil([] { return deck().WxStatusBar1->GetStatusText(1) == "Stopped"; }, 2s));

    deck().WxStatusBar1->SetStatusText("Paused", 1);
    EXPECT_TRUE(pumpUntil([] { return deck().WxStatusBar1->GetStatusText(1) == "Stopped"; }, 2s));
}
