// A sync deck's start on its master's words, as the link hands them to the
// deck: the deck arms its tape to them and its callback places the first
// frame, so what the offline output renders shows exactly where the tape
// begins; the heartbeat then says it plays.
#include <gtest/gtest.h>

#include "deck_test.h"
#include "loop_start.h"
#include "rendered_sound.h"

using namespace spoolwave;

class SyncStart : public testing::Test {
protected:
    static constexpr std::int64_t kPass = 88200;  // the master's 2 s loop

    void SetUp() override {
        resetDeckToStartState();
        std::vector<float> tape(2 * kRate / 2);
        for (std::size_t f = 0; f < kRate / 2; ++f)
            tape[2 * f] = tape[2 * f + 1] = 0.25f;
        ASSERT_TRUE(writeFrames(dir_.path("tape.wav"), tape, 2, kRate));
        ASSERT_TRUE(openTape(dir_.path("tape.wav"), "tape.wav"));
        ASSERT_NE(channel, 0u) << "the tape did not load";
        render(kRate / 100);
    }
    void TearDown() override {
        wxCommandEvent click;
        deck().WxButton2Click(click);
        render(kRate / 10);
        resetDeckToStartState();
    }

    // A word naming the loop start heard `framesAhead` after what is rendered.
    static LoopStart word(std::int64_t framesAhead) {
        const std::int64_t now = spoolwave::audio::offlineOutput()->nowNs();
        return {now + framesAhead * 1'000'000'000 / static_cast<std::int64_t>(kRate), kPass * 1'000'000'000 / 44100,
                std::nullopt};
    }
    static void beat() {
        wxTimerEvent event(*deck().WxTimer1);
        deck().WxTimer1Timer(event);
    }
    // The first rendered frame that sounds.
    static std::size_t firstSound(const Rendered& heard) {
        std::size_t f = 0;
        while (f < heard.frames() && heard.at(f, 0) == 0.0f)
            ++f;
        return f;
    }

    TempDir dir_;
};

// Armed, its first word places its start; every later word on that loop start
// moves it, until its frame is mixed.
TEST_F(SyncStart, TheTapeBeginsWhereTheMastersLastWordSays) {
    spoolwave::sync = 1;
    deck().PlayLoopAt(word(4410));
    EXPECT_EQ(spoolwave::sync, 0) << "armed on the master's word, as the signal would";
    Rendered heard = render(2205);
    deck().PlayLoopAt(word(2205 + 128));  // the master was skipped for a period
    const Rendered rest = render(kRate / 5);
    heard.samples.insert(heard.samples.end(), rest.samples.begin(), rest.samples.end());
    EXPECT_EQ(firstSound(heard), 2205u + 2205 + 128);
    EXPECT_EQ(heard.at(firstSound(heard), 0), 0.25f) << "from the tape's first frame";
    beat();
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Playing");
}

// A word that cannot be waited for starts the deck at once, as the plain signal does.
TEST_F(SyncStart, AWordFarOffStartsItAtOnce) {
    spoolwave::sync = 1;
    deck().PlayLoopAt(word(20 * static_cast<std::int64_t>(kRate)));
    EXPECT_EQ(spoolwave::sync, 0);
    const Rendered heard = render(kRate / 10);
    EXPECT_EQ(firstSound(heard), 0u);
}
