// The heartbeat with a real tape in the deck: its position display, its
// transport word, and a sync deck letting go of a master that went away. The
// tape moves only as far as the test renders, so each tick's reading is exact.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "deck_test.h"
#include "loop_timing.h"
#include "rendered_sound.h"

using namespace spoolwave;
using namespace std::chrono_literals;

class HeartbeatWithTape : public testing::Test {
protected:
    void SetUp() override {
        resetDeckToStartState();
        ASSERT_TRUE(writeTone(dir_.path("tape.wav"), ToneSpec{.seconds = 20.0}));  // 1 % = 200 ms
        ASSERT_TRUE(openTape(dir_.path("tape.wav"), "tape.wav"));
        ASSERT_NE(channel, 0u) << "the tape did not load";
    }
    void TearDown() override {
        wxCommandEvent click;
        deck().WxButton2Click(click);
        render(kRate / 10);
        resetDeckToStartState();
    }

    static void beat() {
        wxTimerEvent event(*deck().WxTimer1);
        deck().WxTimer1Timer(event);
    }
    void standAt(int percent) {
        BASS_ChannelSetPosition(channel, BASS_ChannelGetLength(sam, BASS_POS_BYTE) * percent / 100 / 4 * 4,
                                BASS_POS_BYTE);
    }

    TempDir dir_;
};

TEST_F(HeartbeatWithTape, PlayingAt42ShowsIt42AndLeavesTheStatus) {
    standAt(42);
    BASS_ChannelPlay(channel, 0);
    deck().WxStatusBar1->SetStatusText("Playing", 1);
    beat();
    EXPECT_EQ(deck().TapeSlider->GetValue(), 42);
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Playing");
    render(kRate);  // 1 % of this tape is 0.2 s
    beat();
    EXPECT_EQ(deck().TapeSlider->GetValue(), 47);
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Playing");
}

TEST_F(HeartbeatWithTape, PausedAt57StaysAt57AndLeavesTheStatus) {
    standAt(57);
    deck().WxStatusBar1->SetStatusText("Paused", 1);
    render(kRate);
    beat();
    EXPECT_EQ(deck().TapeSlider->GetValue(), 57);
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Paused");
}

TEST_F(HeartbeatWithTape, StoppedAtItsStartShowsStopped) {
    standAt(57);
    BASS_ChannelPlay(channel, 0);
    wxCommandEvent click;
    deck().WxButton2Click(click);  // paused at byte 0
    deck().WxStatusBar1->SetStatusText("Paused", 1);
    beat();
    EXPECT_EQ(deck().TapeSlider->GetValue(), 0);
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Stopped");
}

// A tape that begins with no transport key (on its master's signal, or in
// its callback on the loop start it was armed for, as a master's word or the
// network session arms it) is shown playing all the same.
TEST_F(HeartbeatWithTape, ATapeStartedByItsMasterOrAnArmedStartShowsPlaying) {
    // A loop start 50 ms ahead of the deck's output, as a source the callback reads.
    class SoonSource final : public StartSource {
    public:
        explicit SoonSource(std::int64_t atNs) : atNs_(atNs) {}
        std::optional<LoopStart> startAtOrAfter_RT(std::int64_t fromNs, std::int64_t passNs) const override {
            return fromNs <= atNs_ ? std::optional<LoopStart>(LoopStart{atNs_, passNs, std::nullopt}) : std::nullopt;
        }

    private:
        std::int64_t atNs_;
    };
    const struct {
        const char* name;
        std::function<void()> start;
    } cases[] = {
        {"the master's signal", [] {
             spoolwave::sync = 1;
             deck().PlayLoop();
         }},
        {"an armed start", [] {
             const std::int64_t soon = audio::engine()->output().nowNs() + 50'000'000;
             ASSERT_TRUE(audio::armStart(channel, std::make_shared<SoonSource>(soon)));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxCommandEvent click;
        deck().WxButton2Click(click);
        render(kRate / 10);
        beat();
        ASSERT_EQ(deck().WxStatusBar1->GetStatusText(1), "Stopped");
        c.start();
        render(kRate / 5);
        beat();
        EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
        EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Playing");
    }
}

// A sync deck whose master goes away while a start that the master's word
// armed still waits: the heartbeat lets go of the dead link and calls the
// start off. The deck links to its own service, so that one process holds
// both ends.
class HeartbeatWithLink : public testing::Test {
protected:
    void SetUp() override {
        // The link's socket lives in this test's own runtime directory.
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
            savedRuntime_ = runtime;
        setenv("XDG_RUNTIME_DIR", runtime_.root().c_str(), 1);
        resetDeckToStartState();
        ASSERT_TRUE(writeTone(dir_.path("tape.wav"), ToneSpec{.seconds = 2.0}));
        ASSERT_TRUE(openTape(dir_.path("tape.wav"), "tape.wav"));
        ASSERT_NE(channel, 0u) << "the tape did not load";
    }
    void TearDown() override {
        wxCommandEvent click;
        if (deck().m_client != nullptr)
            deck().WxButton4Click(click);
        if (deck().WxButton5->GetLabelText() == "Reset")
            deck().WxButton5Click2(click);
        deck().WxButton2Click(click);
        render(kRate / 10);
        resetDeckToStartState();
        if (savedRuntime_.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    }

    TempDir dir_;
    TempDir runtime_;
    std::string savedRuntime_;
};

TEST_F(HeartbeatWithLink, AMasterThatGoesAwayCallsOffTheStartItsWordArmed) {
    wxCommandEvent click;
    deck().WxButton5Click2(click);
    ASSERT_EQ(deck().WxButton5->GetLabelText(), "Reset");
    deck().WxButton4Click(click);
    ASSERT_EQ(deck().WxButton4->GetLabelText(), "...");

    // The master's word: its next loop start is heard in 300 ms.
    const std::int64_t atNs = audio::engine()->output().nowNs() + 300'000'000;
    deck().PlayLoopAt(LoopStart{atNs, 2'000'000'000, std::nullopt});
    ASSERT_TRUE(audio::startWaiting(channel));

    deck().WxButton5Click2(click);  // Reset: the master closes its links and is gone
    EXPECT_TRUE(pumpUntil([] { return deck().WxButton4->GetLabelText() == "Sync"; }, 2s)) << "still armed";
    EXPECT_EQ(deck().m_client, nullptr);
    EXPECT_FALSE(audio::startWaiting(channel));
    EXPECT_TRUE(render(framesOf(600ms)).silent()) << "started on a gone master's loop start";
    EXPECT_NE(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
}

