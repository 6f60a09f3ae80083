// OSC control on the real window, its messages sent over UDP inside a network
// namespace of the test's: each key, slider and load acts exactly as the
// performer's own, and garbage or a flood leaves the deck playing and its
// window answering.
#include <gtest/gtest.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <tuple>

#include "key_events.h"
#include "osc_remote.h"
#include "osc_test_client.h"
#include "rendered_sound.h"
#include "wait.h"

using namespace spoolwave;
using namespace std::chrono_literals;

namespace {

// Everything a key, a slider or a load could change.
using DeckView = std::tuple<int, int, int, bool, wxString, wxString, wxString, wxString, wxString, wxString,
                            wxString, wxString, wxString, wxColour, float, float, float, wxString, int, int, int,
                            bool, bool, int, wxString>;

DeckView view() {
    spoolwaveFrm& d = deck();
    return {d.WxSlider1->GetValue(), d.PanSlider->GetValue(), d.TapeSlider->GetValue(),
            d.WxToggleButton1->GetValue(), d.WxToggleButton1->GetLabel(), d.VolText->GetLabel(),
            d.LimitText->GetLabel(), d.MasterText->GetLabel(), d.WxButton4->GetLabel(), d.WxButton5->GetLabel(),
            d.WxStatusBar1->GetStatusText(0), d.WxStatusBar1->GetStatusText(1), d.WxStatusBar1->GetStatusText(2),
            d.GetBackgroundColour(), vol, pan, check_vol, what, fadeout_limit, fadein_limit, timer_interval,
            d.FadeOutTimer->IsRunning(), BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING,
            static_cast<int>(BASS_ChannelGetPosition(channel, BASS_POS_BYTE) / 4), sfilename};
}

std::string describe(const DeckView& v) { return ::testing::PrintToString(v); }

class OscRemoteTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ns_.ok()) << ns_.error();
        ASSERT_TRUE(writeTone(dir_.path("tone.wav"), ToneSpec{.seconds = 2.0}));
        ASSERT_TRUE(writeTone(dir_.path("other.wav"), ToneSpec{.seconds = 1.0, .frequency = 660}));
        std::string why;
        ns_.runInside([&] { remote_ = OscRemote::listen(deck(), "127.0.0.1", 0, &why); });
        ASSERT_NE(remote_, nullptr) << why;
        ASSERT_TRUE(client_.ok());
        fresh();
    }
    void TearDown() override {
        fresh();
        remote_.reset();
    }

    // The deck as it starts, not linked, with its tape loaded and stopped at its beginning.
    void fresh() {
        wxCommandEvent click;
        if (deck().WxButton5->GetLabelText() == "Reset")
            deck().WxButton5Click2(click);
        if (deck().m_client != nullptr)
            deck().WxButton4Click(click);
        deck().WxButton2Click(click);
        resetDeckToStartState();
        deck().SetOnceMode(false);
        if (sfilename != dir_.path("tone.wav")) {
            EXPECT_TRUE(openTape(dir_.path("tone.wav"), "tone.wav"));
            render(kRate / 100);  // the engine frees the tape it has let go of
        }
        vol = 100;  // as the load left it
        deck().ShowLevel();
        srand(1);
    }

    bool send(const char* path, lo_message message) { return client_.send(remote_->port(), path, message); }

    // Waits until everything sent before has been acted on. Only the events
    // the messages queue are run meanwhile, so that no timer of the deck's
    // ticks between a message and the look at what it did.
    bool settle() {
        send("/deck/state", oscMessage(""));
        return client_.receive("/deck/state", 5s, [] { wxTheApp->ProcessPendingEvents(); }).has_value();
    }

    // What the deck replies to a state query, while its event loop runs; the
    // query is sent again until one gets through.
    std::string stateReply() {
        std::string state;
        waitFor([&] {
            send("/deck/state", oscMessage(""));
            const auto reply = client_.receive("/deck/state", 200ms, [] { pumpFor(1ms); });
            state = reply && !reply->args.empty() ? reply->args[0] : "";
            return !state.empty();
        }, 10s);
        return state;
    }

    NetNamespace ns_;
    OscTestClient client_{ns_};
    TempDir dir_;
    std::unique_ptr<OscRemote> remote_;
};

// Each key from a state in which it changes what the deck does (some from
// two): the value keys set a fade's limit while it runs, J and K act on a
// muted deck, C links a master to itself. P is no key of the deck's.
TEST_F(OscRemoteTest, EveryKeyActsAsTheKeyItself) {
    const std::function<void()> stopped = [] {};
    const std::function<void()> mutedPlaying = [] {
        pressKey(WXK_SPACE);
        pressKeys("6M");
    };
    const std::function<void()> fadingOut = [] { pressKeys("NEZ3"); };
    const std::function<void()> master = [] {
        wxCommandEvent click;
        deck().WxButton5Click2(click);
    };
    const struct {
        int code;
        const char* name;
        const std::function<void()>& from;
    } keys[] = {
        {WXK_SPACE, "space", stopped}, {WXK_SPACE, "space", mutedPlaying}, {'M', "m", stopped},
        {'M', "m", mutedPlaying},      {'H', "h", stopped},                 {'F', "f", stopped},
        {'T', "t", stopped},           {'G', "g", mutedPlaying},            {'N', "n", stopped},
        {'C', "c", master},            {'V', "v", stopped},                 {'V', "v", master},
        {'Z', "z", stopped},           {'Z', "z", fadingOut},               {'X', "x", mutedPlaying},
        {'J', "j", stopped},           {'J', "j", mutedPlaying},            {'K', "k", mutedPlaying},
        {'U', "u", stopped},           {'`', "`", stopped},                 {'~', "~", fadingOut},
        {'1', "1", stopped},           {'5', "5", fadingOut},               {'9', "9", mutedPlaying},
        {'0', "0", mutedPlaying},           {'Q', "q", fadingOut},               {'W', "w", fadingOut},
        {'E', "e", stopped},           {'R', "r", fadingOut},               {'-', "-", stopped},
        {'=', "=", fadingOut},         {'+', "+", mutedPlaying},                 {'P', "p", stopped},
    };
    for (const auto& key : keys) {
        fresh();
        key.from();
        const DeckView before = view();
        pressKey(key.code);
        const DeckView byKey = view();
        EXPECT_TRUE(byKey != before || key.code == 'P') << "key " << key.name << " changed nothing here";

        fresh();
        key.from();
        ASSERT_TRUE(send("/deck/key", oscMessage("s", key.name)));
        ASSERT_TRUE(settle()) << "no answer after " << key.name;
        EXPECT_EQ(view(), byKey) << "key " << key.name << "\nby OSC: " << describe(view())
                                 << "\nby key: " << describe(byKey);
    }
}

TEST_F(OscRemoteTest, OpenByOscShowsTheFileChooserAsItsKeyDoes) {
    int shown = 0;
    wxTimer cancel;
    cancel.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (deck().WxOpenFileDialog1->IsModal()) {
            ++shown;
            deck().WxOpenFileDialog1->EndModal(wxID_CANCEL);
        }
    });
    cancel.Start(20, wxTIMER_CONTINUOUS);
    const DeckView before = view();
    for (const char* key : {"o", "b"}) {
        ASSERT_TRUE(send("/deck/key", oscMessage("s", key)));
        ASSERT_TRUE(settle()) << key;
    }
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(view(), before) << "Cancel keeps the tape that was there";
}

TEST_F(OscRemoteTest, SlidersAndLoadActAsThePerformersOwn) {
    const struct {
        const char* what;
        std::function<void()> byHand;
        std::function<void()> byOsc;
    } cases[] = {
        {"level 40", [] { scrollSlider(deck().WxSlider1, 40); },
         [this] { send("/deck/level", oscMessage("i", 40)); }},
        {"level 72.8 while muted",
         [] {
             pressKey('M');
             scrollSlider(deck().WxSlider1, 72);
         },
         [this] {
             pressKey('M');
             send("/deck/level", oscMessage("f", 72.8));
         }},
        {"pan -35", [] { scrollSlider(deck().PanSlider, -35); }, [this] { send("/deck/pan", oscMessage("i", -35)); }},
        {"position 50", [] { scrollSlider(deck().TapeSlider, 50); },
         [this] { send("/deck/position", oscMessage("f", 50.0)); }},
        {"load", [this] { EXPECT_TRUE(openTape(dir_.path("other.wav"), "other.wav")); },
         [this] { send("/deck/load", oscMessage("s", dir_.path("other.wav").c_str())); }},
        {"load a file that is no tape",
         [this] {
             writeBytes(dir_.path("notes.txt"), "no sound here");
             EXPECT_TRUE(openTape(dir_.path("notes.txt"), "notes.txt"));
         },
         [this] { send("/deck/load", oscMessage("s", dir_.path("notes.txt").c_str())); }},
    };
    for (const auto& c : cases) {
        fresh();
        c.byHand();
        const DeckView byHand = view();
        fresh();
        c.byOsc();
        ASSERT_TRUE(settle()) << c.what;
        ASSERT_TRUE(waitForLoad()) << c.what;
        EXPECT_EQ(view(), byHand) << c.what << "\nby OSC: " << describe(view()) << "\nby hand: " << describe(byHand);
    }
}

TEST_F(OscRemoteTest, TheStateQueryRepliesWithTheDecksState) {
    pressKeys("7N");
    pressKey(WXK_SPACE);
    const std::string reply = stateReply();
    EXPECT_NE(reply.find("\"tape\": \"" + dir_.path("tone.wav") + "\""), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"level\": 70"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"mode\": \"once\""), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"transport\": \"Playing\""), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"armed\": false"), std::string::npos) << reply;
}

TEST_F(OscRemoteTest, GarbageIsIgnoredWithALineEachAndTheDeckGoesOn) {
    pressKey(WXK_SPACE);
    const DeckView before = view();
    testing::internal::CaptureStderr();
    const std::string garbage[] = {
        std::string("\x00\x01\x02\x03", 4),
        "hello",
        std::string("/deck/level\0,i\0\0\0\0", 19),                   // its argument cut off
        std::string("#bundle\0\0\0\0\0\0\0\0\x01\0\0\0\x10", 20),  // a bundle, cut off as well
        std::string(70000, 'x'),
    };
    for (const std::string& bytes : garbage)
        client_.sendBytes(remote_->port(), bytes);
    send("/deck/nothing", oscMessage(""));
    send("/deck/level", oscMessage("s", "loud"));
    send("/deck/key", oscMessage("i", 77));
    send("/deck/key", oscMessage("s", "enter"));
    send("/deck/load", oscMessage(""));
    ASSERT_TRUE(settle());
    EXPECT_EQ(view(), before) << describe(view());

    ASSERT_TRUE(send("/deck/level", oscMessage("i", 30)));
    ASSERT_TRUE(settle());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(deck().WxSlider1->GetValue(), 30) << "the deck stopped taking messages";
    int lines = 0;
    for (std::size_t at = said.find("spoolwave: OSC: ignored"); at != std::string::npos;
         at = said.find("spoolwave: OSC: ignored", at + 1))
        ++lines;
    // The datagram too long for UDP is never sent.
    EXPECT_EQ(lines, 4 + 5) << said;
}

// The flood sweeps the level from 1 to 100 over and over, and switches the
// envelope speed between each two steps (which costs the window more than
// the socket, so the messages come faster than the deck takes them); a timer
// of the test's own notes the level at each of its ticks. Ticks that see a
// level of the flood's middle ran while the flood was being taken.
TEST_F(OscRemoteTest, AFloodLeavesTheDeckPlayingAndItsWindowAnswering) {
    constexpr int kMessages = 10000;
    pressKey(WXK_SPACE);
    ASSERT_TRUE(send("/deck/level", oscMessage("i", 0)));
    ASSERT_TRUE(settle());

    std::set<int> seenAtTicks;
    wxTimer ticks;
    ticks.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { seenAtTicks.insert(deck().WxSlider1->GetValue()); });
    ticks.Start(2, wxTIMER_CONTINUOUS);
    std::atomic<bool> sent{false};
    testing::internal::CaptureStderr();
    std::thread flood([&] {
        for (int i = 0; i < kMessages; ++i) {
            if (i % 2 == 0)
                send("/deck/level", oscMessage("i", 1 + i / 2 % 100));
            else
                send("/deck/key", oscMessage("s", i % 4 == 1 ? "e" : "w"));
        }
        sent = true;
    });
    pumpUntil([&] { return sent.load(); }, 60s);
    flood.join();
    const std::string reply = stateReply();
    ticks.Stop();
    testing::internal::GetCapturedStderr();

    EXPECT_NE(reply.find("\"transport\": \"Playing\""), std::string::npos) << reply;
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    seenAtTicks.erase(0);
    EXPECT_GE(seenAtTicks.size(), 3u) << "the window's timers did not run while the flood was taken";
    ASSERT_TRUE(send("/deck/level", oscMessage("i", 77)));
    EXPECT_TRUE(pumpUntil([] { return deck().WxSlider1->GetValue() == 77; }, 5s)) << "no message taken after the flood";
}

}  // namespace
