// Files dropped onto the deck window, handed to the window's own drop targets
// as the toolkit hands them: the first file loads as Open does, and one that
// cannot be loaded leaves the playing tape alone.
#include <gtest/gtest.h>

#include <wx/dnd.h>

#include "deck_test.h"
#include "rendered_sound.h"

using namespace spoolwave;

namespace {

class DroppedFiles : public testing::Test {
protected:
    void SetUp() override {
        resetDeckToStartState();
        ASSERT_TRUE(writeSidedTone(dir_.path("left.wav"), 3.0, true, false));
        ASSERT_TRUE(writeSidedTone(dir_.path("right.wav"), 3.0, false, true));
        writeBytes(dir_.path("notes.txt"), "no sound in here");
    }
    void TearDown() override {
        BASS_ChannelPause(channel);
        render(kRate / 10);
        resetDeckToStartState();
    }

    // Drops onto the part of the window a performer aims at; false if it has no target.
    bool drop(wxWindow* part, const std::vector<std::string>& names) {
        auto* target = dynamic_cast<wxFileDropTarget*>(part->GetDropTarget());
        if (target == nullptr)
            return false;
        wxArrayString files;
        for (const std::string& name : names)
            files.Add(wxString::FromUTF8(dir_.path(name)));
        return target->OnDropFiles(10, 10, files);
    }
    void play() {
        wxCommandEvent event(wxEVT_BUTTON);
        deck().WxButton1Click(event);
    }
    static wxString nameField() { return deck().WxStatusBar1->GetStatusText(0); }

    TempDir dir_;
};

}  // namespace

TEST_F(DroppedFiles, TheFirstOfSeveralLoadsOnEveryPartOfTheWindow) {
    for (wxWindow* part : {static_cast<wxWindow*>(&deck()), static_cast<wxWindow*>(deck().WxToolBar1),
                           static_cast<wxWindow*>(deck().WxStatusBar1)}) {
        resetDeckToStartState();
        EXPECT_TRUE(drop(part, {"right.wav", "left.wav"})) << part->GetName();
        ASSERT_TRUE(waitForLoad());
        EXPECT_EQ(nameField(), "right.wav") << part->GetName();
        EXPECT_EQ(sfilename, wxString::FromUTF8(dir_.path("right.wav")));
    }
    play();
    EXPECT_TRUE(playsTape(render(kRate / 3), 0, kRate / 3, readTape(dir_.path("right.wav")), 0));
}

TEST_F(DroppedFiles, OneThatCannotBeLoadedLeavesThePlayingTapeAlone) {
    ASSERT_TRUE(drop(&deck(), {"left.wav"}));
    ASSERT_TRUE(waitForLoad());
    play();
    render(kRate / 10);
    for (const char* name : {"notes.txt", "missing.wav"}) {
        EXPECT_TRUE(drop(&deck(), {name, "right.wav"}));
        ASSERT_TRUE(waitForLoad());
        EXPECT_EQ(nameField(), wxString("Cannot load ") + name);
        EXPECT_EQ(sfilename, wxString::FromUTF8(dir_.path("left.wav")));
        EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    }
    EXPECT_TRUE(playsTape(render(kRate / 3), 0, kRate / 3, readTape(dir_.path("left.wav")), kRate / 10))
        << "the playing tape plays on without a break";
}
