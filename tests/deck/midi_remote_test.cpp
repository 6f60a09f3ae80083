// MIDI presses on the real window. A musical key is made by the callback on
// its event's frame and then echoed by the window: the deck ends exactly as
// the key itself leaves it, and sounds the same, not changed twice. A key the
// callback does not make acts through the window; a controller drags its slider.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "child_process.h"
#include "engine.h"
#include "key_events.h"
#include "midi_remote.h"
#include "rendered_sound.h"

using namespace spoolwave;

namespace {

using DeckView = std::tuple<int, int, int, bool, wxString, wxString, wxString, wxString, wxString, wxColour, float,
                            float, float, wxString, int, int, bool, bool, int>;

DeckView view() {
    spoolwaveFrm& d = deck();
    return {d.WxSlider1->GetValue(), d.PanSlider->GetValue(), d.TapeSlider->GetValue(),
            d.WxToggleButton1->GetValue(), d.VolText->GetLabel(), d.LimitText->GetLabel(),
            d.WxStatusBar1->GetStatusText(0), d.WxStatusBar1->GetStatusText(1), d.WxStatusBar1->GetStatusText(2),
            d.GetBackgroundColour(), vol, pan, check_vol, what, fadeout_limit, fadein_limit,
            d.FadeOutTimer->IsRunning(), BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING,
            static_cast<int>(BASS_ChannelGetPosition(channel, BASS_POS_BYTE) / 4)};
}

// Notes 36.. press these keys; controller 7 drags the level.
constexpr const char kKeys[] = " MJK5`0ZN";

std::vector<audio::MidiBinding> bindings() {
    std::vector<audio::MidiBinding> all;
    for (int i = 0; kKeys[i] != '\0'; ++i)
        all.push_back({.number = 36 + i, .key = kKeys[i]});
    all.push_back({.source = audio::MidiMessage::Kind::Controller, .number = 7,
                   .target = audio::MidiBinding::Target::Level});
    return all;
}

class MidiRemoteTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(writeTone(dir_.path("tone.wav"), ToneSpec{.seconds = 2.0}));
        fresh();
    }
    void TearDown() override { fresh(); }

    // The deck as it starts, with its tape loaded and stopped at its beginning.
    void fresh() {
        wxCommandEvent click;
        deck().WxButton2Click(click);
        resetDeckToStartState();
        deck().SetOnceMode(false);
        if (sfilename != dir_.path("tone.wav")) {
            ASSERT_TRUE(openTape(dir_.path("tone.wav"), "tone.wav"));
            render(kRate / 100);
        }
        vol = 100;
        deck().ShowLevel();
        render(kRate / 100);
    }

    // The event as the callback reads it between two renders, then the window's turn.
    void midiEvent(std::vector<std::uint8_t> bytes) {
        MidiRemote remote(deck(), midi_, "");
        midi_.take_RT(bytes.data(), bytes.size(), &audio::engine()->mixer());
        remote.drain();
    }

    TempDir dir_;
    audio::MidiControl midi_{bindings()};
};

TEST_F(MidiRemoteTest, EveryBoundKeyActsAndSoundsAsTheKeyItself) {
    const std::function<void()> stopped = [] {};
    const std::function<void()> playing = [] { pressKey(WXK_SPACE); };
    const std::function<void()> mutedPlaying = [] {
        pressKey(WXK_SPACE);
        pressKeys("6M");
    };
    const std::function<void()> fadingOut = [] { pressKeys("NEZ3"); };
    const std::function<void()> loopStartArmed = [] {
        pressKey(WXK_SPACE);
        pressKeys("J");
    };
    const std::function<void()> once = [] { pressKeys("N"); };
    const struct {
        int code;
        const std::function<void()>& from;
    } cases[] = {
        {' ', stopped}, {' ', playing}, {' ', once}, {'M', playing}, {'M', mutedPlaying}, {'J', playing},
        {'J', mutedPlaying}, {'J', loopStartArmed}, {'K', mutedPlaying}, {'K', playing}, {'5', playing},
        {'5', mutedPlaying}, {'5', fadingOut}, {'`', mutedPlaying}, {'0', playing}, {'Z', playing}, {'N', playing},
    };
    for (const auto& c : cases) {
        const int note = 36 + static_cast<int>(std::string(kKeys).find(static_cast<char>(c.code)));
        fresh();
        c.from();
        render(rampFrames());
        pressKey(c.code == ' ' ? WXK_SPACE : c.code);
        const DeckView byKey = view();
        const Rendered soundByKey = render(3 * rampFrames());

        fresh();
        c.from();
        render(rampFrames());
        midiEvent({0x90, static_cast<std::uint8_t>(note), 100});
        EXPECT_EQ(view(), byKey) << "key " << char(c.code) << "\nby MIDI: " << ::testing::PrintToString(view())
                                 << "\nby key:  " << ::testing::PrintToString(byKey);
        EXPECT_EQ(render(3 * rampFrames()).samples, soundByKey.samples) << "key " << char(c.code) << " sounds apart";
    }
}

TEST_F(MidiRemoteTest, AControllerDragsItsSlider) {
    pressKey(WXK_SPACE);
    pressKeys("M");
    midiEvent({0xB0, 7, 64});
    EXPECT_EQ(deck().WxSlider1->GetValue(), 50);
    EXPECT_EQ(vol, 50);
    EXPECT_GT(render(2 * rampFrames()).rms(0, rampFrames()), 0.1) << "a drag makes a muted deck heard";
}

}  // namespace

namespace {

// Learning on the real window: the status bar leads through it, the key
// pressed still acts, the control's line goes to the file and is bound at
// once, and Escape ends it (the key it was pressed with does nothing else).
TEST_F(MidiRemoteTest, LearnLeadsThroughTheStatusBarAndEscapeEndsIt) {
    const std::string learnt = dir_.path("learnt.map");
    audio::MidiControl midi({});
    MidiRemote remote(deck(), midi, learnt);
    const auto word = [] { return deck().WxStatusBar1->GetStatusText(3); };
    const auto event = [&](std::vector<std::uint8_t> bytes) {
        midi.take_RT(bytes.data(), bytes.size(), &audio::engine()->mixer());
        remote.drain();
    };
    EXPECT_EQ(word(), "Learn: press a key");

    pressKey(WXK_SPACE);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING) << "the key acts as always";
    EXPECT_EQ(word(), "Learn: move a control");
    event({0xB4, 20, 99});
    EXPECT_EQ(word(), "Learn: press a pad") << "a key takes a note";
    event({0x94, 20, 99});
    EXPECT_EQ(word(), "Learn: press a key");
    EXPECT_EQ(fileText(learnt), "note 20 5 key space\n");
    event({0x94, 20, 99});
    render(rampFrames());
    EXPECT_NE(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING) << "the learnt pad stops the deck";

    scrollSlider(deck().PanSlider, 30);
    EXPECT_EQ(word(), "Learn: move a control");
    event({0xB0, 10, 0});
    EXPECT_EQ(fileText(learnt), "note 20 5 key space\ncc 10 1 pan\n");
    event({0xB0, 10, 127});
    EXPECT_EQ(deck().PanSlider->GetValue(), 100) << "the learnt knob drags the pan";

    const DeckView before = view();
    pressKey(WXK_ESCAPE);
    EXPECT_EQ(view(), before);
    EXPECT_EQ(word(), "MIDI: none here");
    pressKeys("M");
    event({0x90, 21, 99});
    EXPECT_EQ(fileText(learnt), "note 20 5 key space\ncc 10 1 pan\n") << "nothing is learnt after Escape";
}

}  // namespace
