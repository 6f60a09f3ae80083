// Every text on the deck's background reads at 4.5:1 or better on every
// background colour the deck takes, the light ones (once green, the
// random-play greens, one-pass orange) as well as the dark ones.
#include <gtest/gtest.h>
#include <wx/stattext.h>

#include <utility>
#include <vector>

#include "deck_colours.h"
#include "deck_test.h"
#include "readout_colour.h"

using namespace spoolwave;

namespace {

TEST(TextContrast, TheRatioIsTheGuidelinesOne) {
    EXPECT_NEAR(contrastRatio(*wxBLACK, *wxWHITE), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(kLoopColour, kLoopColour), 1.0, 1e-9);
    // Yellow figures on the one-pass orange, as they once were drawn.
    EXPECT_NEAR(contrastRatio(wxColour(255, 255, 0), kOnePassColour), 1.78, 0.01);
}

TEST(TextContrast, EveryTextReadsOnEveryBackground) {
    std::vector<std::pair<wxString, wxColour>> backgrounds = {
        {"loop", kLoopColour},   {"once", kOnceColour},   {"master", kMasterColour},
        {"muted", kMuteColour},  {"armed", kArmedColour}, {"one pass", kOnePassColour},
    };
    for (int green = 137; green <= 186; ++green)
        backgrounds.emplace_back(wxString::Format("random play %i", green), wxColour(0, green, 24));

    int texts = 0;
    for (const auto& [name, background] : backgrounds) {
        deck().SetDeckBackground(background);
        texts = 0;
        for (wxWindow* child : deck().GetChildren()) {
            if (dynamic_cast<wxStaticText*>(child) == nullptr)
                continue;
            ++texts;
            EXPECT_GE(contrastRatio(child->GetForegroundColour(), background), 4.5)
                << child->GetName() << " on " << name;
        }
    }
    EXPECT_GE(texts, 4) << "the caption, the master text, the level and the limit";
    resetDeckToStartState();
}

}  // namespace
