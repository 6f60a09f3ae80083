// The level and pan sliders: the deck's variables and the mute colour, moved
// the way the performer moves them (a scroll event from the slider itself).
#include <gtest/gtest.h>

#include "deck_colours.h"
#include "deck_test.h"
#include "sync_link.h"

using namespace spoolwave;

namespace {

class Sliders : public testing::Test {
protected:
    void SetUp() override { resetDeckToStartState(); }
    // The master case leaves m_server pointing at a server local to the test body, already
    // destroyed by now, so the pointer is cleared before the deck is reset.
    void TearDown() override {
        deck().m_server = nullptr;
        resetDeckToStartState();
    }
};

TEST_F(Sliders, LevelSliderSetsTheLevel) {
    // vol keeps the slider's own number, not a fraction: 63 gives 63.0f, which a float holds
    // exactly.
    for (int level : {0, 1, 63, 100}) {
        scrollSlider(deck().WxSlider1, level);
        EXPECT_EQ(vol, static_cast<float>(level));
    }
}

TEST_F(Sliders, LevelSliderOnAnUnmutedDeckKeepsTheColour) {
    // Even a drag to 0 must not repaint a deck whose colour is not the mute one.
    deck().SetDeckBackground(kOnePassColour);
    scrollSlider(deck().WxSlider1, 0);
    EXPECT_EQ(deck().GetBackgroundColour(), kOnePassColour);
}

TEST_F(Sliders, LevelSliderOnAMutedDeckTakesAwayTheMuteColour) {
    MyServer server;
    struct Case {
        const char* name;
        bool master;
        bool once;
        wxColour expected;
    };
    // A set m_server outranks the toggle: both master rows expect kMasterColour, and only without
    // it does the toggle choose.
    for (const Case& c : {Case{"loop", false, false, kLoopColour}, Case{"once", false, true, kOnceColour},
                          Case{"master, loop", true, false, kMasterColour},
                          Case{"master, once", true, true, kMasterColour}}) {
        SCOPED_TRACE(c.name);
        deck().m_server = c.master ? &server : nullptr;
        deck().WxToggleButton1->SetValue(c.once);
        // Painted again each round, because the previous drag took the mute colour away.
        deck().SetDeckBackground(kMuteColour);
        // 80 differs from the 40 dragged to, so a drag that also overwrote check_vol would show.
        check_vol = 80.0f;
        scrollSlider(deck().WxSlider1, 40);
        EXPECT_EQ(deck().GetBackgroundColour(), c.expected);
        EXPECT_EQ(check_vol, 80.0f);
        EXPECT_EQ(vol, 40.0f);
    }
}

TEST_F(Sliders, PanSliderSetsThePan) {
    for (int value : {-100, -37, 0, 100}) {
        scrollSlider(deck().PanSlider, value);
        EXPECT_EQ(pan, static_cast<float>(value));
    }
}

}  // namespace
