/*
 * Checks the deck's title, its running heartbeat timer and its idle fade-out timer.
 */
#include <gtest/gtest.h>

#include "deck_test.h"

TEST(DeckWindow, ComesUpWithItsTitleAndHeartbeat) {
    EXPECT_EQ(deck().GetTitle(), "Spool Wave");
    EXPECT_TRUE(deck().WxTimer1->IsRunning());
    EXPECT_FALSE(deck().FadeOutTimer->IsRunning());
}
