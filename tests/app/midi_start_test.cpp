// Which MIDI map a deck starts with, and whether it takes MIDI at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "midi_start.h"

using namespace spoolwave;

namespace {

// Fills in a command line directly, without the parser. An empty map or learn path stands for an
// option not given.
CommandLine lineWith(bool midi, const std::string& map = "", const std::string& learn = "") {
    CommandLine line;
    line.midi = midi;
    line.midiMap = wxString::FromUTF8(map);
    line.midiLearn = wxString::FromUTF8(learn);
    return line;
}

class MidiStartTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side out of each other's files.
        dir_ = std::filesystem::temp_directory_path() / ("midi_start_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the path is returned.
        std::ofstream(path) << text;
        return path;
    }
    std::filesystem::path dir_;
};

// A given map replaces the performer's own, while a learnt map adds to the given one: notes 2 and
// 3, then 4. The built-in notes appear only when MIDI is asked for and no map is found. A missing
// given map is a complaint, a missing learn file is not.
TEST_F(MidiStartTest, MidiIsOnOnlyWhenAskedForOrWhenThePerformerKeepsAMap) {
    const std::string userMap = write("user.map", "note 1 any key m\n");
    // The second line is the bad one; note 3 after it must still be bound.
    const std::string given = write("given.map", "note 2 any key j\nnonsense\nnote 3 any key k\n");
    const std::string learnt = write("learnt.map", "note 4 any key x\n");
    const std::string absent = (dir_ / "absent.map").string();
    const struct {
        CommandLine line;
        std::string userMap;
        bool enabled;
        std::vector<int> notes;
        std::size_t complaints;
    } cases[] = {
        {lineWith(false), absent, false, {}, 0},
        {lineWith(true), absent, true, {36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 70, 71, 72}, 0},
        {lineWith(false), userMap, true, {1}, 0},
        {lineWith(true), userMap, true, {1}, 0},
        {lineWith(false, given), userMap, true, {2, 3}, 1},
        {lineWith(false, absent), absent, true, {}, 1},
        {lineWith(false, "", learnt), absent, true, {4}, 0},
        {lineWith(false, "", absent), userMap, true, {1}, 0},
        {lineWith(false, given, learnt), absent, true, {2, 3, 4}, 1},
    };
    for (const auto& c : cases) {
        const MidiStart start = settleMidi(c.line, c.userMap);
        EXPECT_EQ(start.enabled, c.enabled);
        std::vector<int> notes;
        for (const auto& binding : start.bindings)
            notes.push_back(binding.number);
        // The order of the bindings counts too.
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(start.complaints.size(), c.complaints);
    }
    const MidiStart bad = settleMidi(lineWith(false, given), absent);
    ASSERT_EQ(bad.complaints.size(), 1u);
    EXPECT_EQ(bad.complaints[0].rfind(given + ":2: ", 0), 0u) << bad.complaints[0];
}

TEST_F(MidiStartTest, ThePerformersMapLivesInTheirConfigurationDirectory) {
    ::setenv("XDG_CONFIG_HOME", "/conf", 1);
    // XDG_CONFIG_HOME is used when set; once it is unset, the path falls back to .config under
    // HOME.
    EXPECT_EQ(userMidiMapPath(), "/conf/spoolwave/midi.map");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(userMidiMapPath(), "/home/someone/.config/spoolwave/midi.map");
}

} // namespace
