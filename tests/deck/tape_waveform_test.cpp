// The tape's waveform behind the position slider, as the X server shows it:
// a burst is drawn where the thumb stands while it plays, the part played
// differs in shade from the rest, and a deck with no tape shows the slider
// exactly as a plain one looks.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <vector>

#include "deck_test.h"
#include "rendered_sound.h"
#include "tape_files.h"

using namespace spoolwave;
using namespace std::chrono_literals;

namespace {

// What the X server shows of a slider, in the slider's own coordinates.
struct SliderShot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    wxColour at(int x, int y) const {
        const auto i = static_cast<std::size_t>((y * width + x) * 3);
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    bool operator==(const SliderShot&) const = default;
};

SliderShot shoot(wxSlider& slider) {
    SliderShot shot;
    const wxPoint at = slider.GetScreenPosition();
    const wxSize size = slider.GetSize();
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), at.x, at.y, size.x, size.y);
    if (pixbuf == nullptr)
        return shot;
    GdkPixbuf* rgb = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);  // a known layout: 4 bytes a pixel
    shot.width = size.x;
    shot.height = size.y;
    const guchar* pixels = gdk_pixbuf_read_pixels(rgb);
    const int stride = gdk_pixbuf_get_rowstride(rgb);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            for (int c = 0; c < 3; ++c)
                shot.rgb.push_back(pixels[y * stride + x * 4 + c]);
    g_object_unref(rgb);
    g_object_unref(pixbuf);
    return shot;
}

GtkRange* range() { return GTK_RANGE(deck().TapeSlider->GetHandle()); }

int thumbMiddle() {
    int start = 0;
    int end = 0;
    gtk_range_get_slider_range(range(), &start, &end);
    return (start + end) / 2;
}

// Where the thumb's middle stands once GTK has placed it for `value`, the
// tape moved there as by the performer's hand (the heartbeat keeps the slider
// where the tape stands).
int thumbAt(int value) {
    const int before = thumbMiddle();
    if (deck().TapeSlider->GetValue() == value)
        return before;
    scrollSlider(deck().TapeSlider, value);
    pumpUntil([&] { return thumbMiddle() != before; }, 2s);
    return thumbMiddle();
}

// The rows above the trough that the thumb leaves free.
struct Rows {
    int top;
    int bottom;
};
Rows freeRowsAbove() {
    GdkRectangle trough{};
    gtk_range_get_range_rect(range(), &trough);
    return {1, trough.y - 8};
}

// The columns of the shot in which anything but the background shows in
// `rows`, from the first column inside the window (the slider stands 4 pixels
// left of the window's edge).
std::vector<int> drawnColumns(const SliderShot& shot, Rows rows) {
    const wxColour background = deck().TapeSlider->GetBackgroundColour();
    std::vector<int> columns;
    for (int x = -deck().TapeSlider->GetPosition().x; x < shot.width; ++x)
        for (int y = rows.top; y <= rows.bottom; ++y)
            if (shot.at(x, y) != background) {
                columns.push_back(x);
                break;
            }
    return columns;
}

class TapeWaveformShown : public testing::Test {
protected:
    void SetUp() override { resetDeckToStartState(); }
    void TearDown() override {
        BASS_ChannelPause(channel);
        render(kRate / 10);
        setOnceMode(false);
        resetDeckToStartState();
    }

    // 10 s of silence with a loud burst from 25 % to 35 %.
    bool writeBurst(const std::string& path) {
        std::vector<float> frames(10 * kRate * 2, 0.0f);
        for (std::size_t f = 25 * kRate / 10; f < 35 * kRate / 10; ++f)
            frames[2 * f] = frames[2 * f + 1] = 0.9f * (f % 50 < 25 ? 1.0f : -1.0f);
        return writeFrames(path, frames, 2, kRate);
    }

    TempDir dir_;
};

// Runs first, on a deck that has never had a tape: its slider looks exactly
// like a plain slider of the same size, colour and value in a frame of its own.
TEST_F(TapeWaveformShown, ADeckWithNoTapeShowsThePlainSlider) {
    ASSERT_EQ(sam, 0u);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "plain", wxPoint(0, 0), wxSize(317, 188));
    frame->SetBackgroundColour(deck().GetBackgroundColour());
    new wxButton(frame, wxID_ANY, "", wxPoint(0, 0), wxSize(10, 10));  // so that the slider keeps its size
    auto* plain = new wxSlider(frame, wxID_ANY, 0, 0, 100, wxPoint(-4, 78), wxSize(317, 35),
                               wxSL_HORIZONTAL | wxSL_SELRANGE);
    plain->SetBackgroundColour(deck().TapeSlider->GetBackgroundColour());
    plain->SetFont(deck().TapeSlider->GetFont());
    frame->Show();
    deck().TapeSlider->SetValue(0);
    EXPECT_TRUE(pumpUntil([&] {
        const SliderShot ours = shoot(*deck().TapeSlider);
        return !ours.rgb.empty() && ours == shoot(*plain);
    }, 3s));
    frame->Destroy();
}

TEST_F(TapeWaveformShown, ABurstIsDrawnWhereTheThumbStandsWhileItPlays) {
    ASSERT_TRUE(writeBurst(dir_.path("burst.wav")));
    ASSERT_TRUE(openTape(dir_.path("burst.wav"), "burst.wav"));
    const int from = thumbAt(25);
    const int to = thumbAt(35);
    const int start = thumbAt(0);
    const Rows rows = freeRowsAbove();
    std::vector<int> columns;
    ASSERT_TRUE(pumpUntil([&] {
        columns = drawnColumns(shoot(*deck().TapeSlider), rows);
        return columns.size() > 2;
    }, 3s));
    // The loop's start, then the burst, and nothing else.
    EXPECT_NEAR(columns.front(), start, 2) << "the loop start's mark";
    columns.erase(columns.begin());
    EXPECT_NEAR(columns.front(), from, 2);
    EXPECT_NEAR(columns.back(), to, 2);
    EXPECT_EQ(columns.back() - columns.front() + 1, static_cast<int>(columns.size())) << "one run of columns";

    // With the thumb in the burst's middle, what has played differs in shade from what is to come.
    const int playedAt = (from * 3 + to) / 4;
    const int aheadAt = (from + to * 3) / 4;
    const wxColour aheadShade = shoot(*deck().TapeSlider).at(playedAt, rows.bottom);  // all is ahead at 0
    thumbAt(30);
    wxColour played;
    wxColour ahead;
    EXPECT_TRUE(pumpUntil([&] {
        const SliderShot shot = shoot(*deck().TapeSlider);
        played = shot.at(playedAt, rows.bottom);
        ahead = shot.at(aheadAt, rows.bottom);
        return played != aheadShade;
    }, 3s)) << "the part played keeps its shade";
    EXPECT_NE(played, deck().TapeSlider->GetBackgroundColour());
    EXPECT_EQ(ahead, aheadShade);
}

TEST_F(TapeWaveformShown, ASilentTapeShowsItsMarksOnlyAndOnceModeItsEnd) {
    ASSERT_TRUE(writeTone(dir_.path("silence.wav"), ToneSpec{.seconds = 2.0, .amplitude = 0.0}));
    ASSERT_TRUE(openTape(dir_.path("silence.wav"), "silence.wav"));
    const int start = thumbAt(0);
    const int end = thumbAt(100);
    thumbAt(50);
    const Rows rows = freeRowsAbove();
    for (const bool once : {false, true}) {
        SCOPED_TRACE(once ? "once" : "loop");
        setOnceMode(once);
        std::vector<int> columns;
        // Until the marks stand where they belong: a slider caught while it
        // is drawn again may show a column elsewhere for a moment.
        const auto marks = [&] {
            columns = drawnColumns(shoot(*deck().TapeSlider), rows);
            return columns.size() == (once ? 2u : 1u) && std::abs(columns.front() - start) <= 2 &&
                   (!once || std::abs(columns.back() - end) <= 2);
        };
        EXPECT_TRUE(pumpUntil(marks, 3s));
        ASSERT_FALSE(columns.empty());
        EXPECT_NEAR(columns.front(), start, 2);
        if (once) {
            EXPECT_NEAR(columns.back(), end, 2);
        }
    }
}

}  // namespace
