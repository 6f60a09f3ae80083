// Reading the command line into what the deck is asked to do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"

using spoolwave::CommandLine;
using Outcome = CommandLine::Outcome;

namespace {

// Calls the parser as main would, with the program's name first. The words are taken by value, so
// the pointers handed over are to writable strings that last until the call returns.
CommandLine parse(std::vector<std::string> words) {
    // The name goes in before any pointer is taken, since an insertion moves the strings and would
    // leave earlier pointers dangling.
    words.insert(words.begin(), "spoolwave");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    // The closing null is not in the count, which comes from words: argv[argc] is null, as C
    // promises to main.
    argv.push_back(nullptr);
    return spoolwave::parseCommandLine(static_cast<int>(words.size()), argv.data());
}

}  // namespace

// Rows give only the fields they change; the rest keep the defaults above, with both network flags
// off and start/stop sync on. After a bare "--", a word that looks like an option is the file.
TEST(CommandLine, RunsWithTheFileAndOptionsGiven) {
    const struct {
        std::vector<std::string> words;
        std::string file;
        std::optional<wxPoint> position;
        bool networkSync = false;
        bool networkLead = false;
        bool startStopSync = true;
    } cases[] = {
        {{}, "", std::nullopt},
        {{"loop.wav"}, "loop.wav", std::nullopt},
        {{"--position=12,34", "loop.wav"}, "loop.wav", wxPoint(12, 34)},
        {{"loop.wav", "--position", "0,0"}, "loop.wav", wxPoint(0, 0)},
        {{"--position=32767,32767"}, "", wxPoint(32767, 32767)},
        {{"--", "-odd name.wav"}, "-odd name.wav", std::nullopt},
        {{"/tapes/\xc3\xa9t\xc3\xa9.flac"}, "/tapes/\xc3\xa9t\xc3\xa9.flac", std::nullopt},
        // GTK's own options are left for GTK.
        {{"--display=:7", "--name", "deck", "--g-fatal-warnings", "loop.wav"}, "loop.wav", std::nullopt},
        {{"--network-sync"}, "", std::nullopt, true},
        {{"loop.wav", "--network-sync", "--position=1,2"}, "loop.wav", wxPoint(1, 2), true},
        {{"--", "--network-sync"}, "--network-sync", std::nullopt, false},
        {{"--network-lead"}, "", std::nullopt, true, true},
        {{"--network-sync", "--network-lead", "loop.wav"}, "loop.wav", std::nullopt, true, true},
        {{"--network-sync", "--no-start-stop-sync"}, "", std::nullopt, true, false, false},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.words);
        const std::string said = ::testing::PrintToString(c.words);
        // A failing row does not end the loop, so one run shows every row that broke, with the
        // parser's own text.
        EXPECT_EQ(line.outcome, Outcome::Run) << said << "\n" << line.text;
        // Compared as UTF-8 bytes, so the accented path has to come through unchanged.
        EXPECT_EQ(line.file.utf8_string(), c.file) << said;
        EXPECT_EQ(line.position, c.position) << said;
        EXPECT_EQ(line.networkSync, c.networkSync) << said;
        // A lone --network-lead expects networkSync as well: leading implies joining.
        EXPECT_EQ(line.networkLead, c.networkLead) << said;
        EXPECT_EQ(line.startStopSync, c.startStopSync) << said;
    }
}

// A value may follow an equals sign or stand as the next word, and with no option at all the
// choice is Auto.
TEST(CommandLine, TheOutputIsChosenByName) {
    const struct {
        std::vector<std::string> words;
        CommandLine::Audio audio;
    } cases[] = {
        {{}, CommandLine::Audio::Auto},
        {{"--audio=auto"}, CommandLine::Audio::Auto},
        {{"--audio=jack", "loop.wav"}, CommandLine::Audio::Jack},
        {{"--audio", "pulse"}, CommandLine::Audio::Pulse},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.words);
        EXPECT_EQ(line.outcome, Outcome::Run) << ::testing::PrintToString(c.words) << "\n" << line.text;
        EXPECT_EQ(line.audio, c.audio) << ::testing::PrintToString(c.words);
    }
    EXPECT_NE(parse({"--help"}).text.Find("--audio=jack|pulse|auto"), wxNOT_FOUND);
}

TEST(CommandLine, StateFileAndOscAreTakenAsGiven) {
    const struct {
        std::vector<std::string> words;
        std::string stateFile;
        std::optional<std::string> oscHost;
        int oscPort = 0;
    } cases[] = {
        {{}, "", std::nullopt},
        {{"--state=set/deck.json", "loop.wav"}, "set/deck.json", std::nullopt},
        {{"--osc=9000"}, "", "127.0.0.1", 9000},
        {{"--osc", "0.0.0.0:9001"}, "", "0.0.0.0", 9001},
        {{"--osc=[::1]:9002", "--state=d.json"}, "d.json", "::1", 9002},
        {{"--osc=stage.local:65535"}, "", "stage.local", 65535},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.words);
        const std::string said = ::testing::PrintToString(c.words);
        ASSERT_EQ(line.outcome, Outcome::Run) << said << "\n" << line.text;
        EXPECT_EQ(line.stateFile.utf8_string(), c.stateFile) << said;
        // Presence is compared on its own first, so an address missing on either side fails here,
        // and the guard below then keeps an empty optional from being dereferenced.
        EXPECT_EQ(line.osc.has_value(), c.oscHost.has_value()) << said;
        if (line.osc && c.oscHost) {
            EXPECT_EQ(line.osc->host, *c.oscHost) << said;
            EXPECT_EQ(line.osc->port, c.oscPort) << said;
        }
    }
    const wxString help = parse({"--help"}).text;
    EXPECT_NE(help.Find("--state=FILE"), wxNOT_FOUND);
    EXPECT_NE(help.Find("--osc=[ADDRESS:]PORT"), wxNOT_FOUND);
}

// Covers the three MIDI options together, each stored apart from the others, with one map given
// after an equals sign and the other as a separate word.
TEST(CommandLine, MidiOptionsAreTakenAsGiven) {
    const CommandLine none = parse({"loop.wav"});
    EXPECT_FALSE(none.midi);
    EXPECT_TRUE(none.midiMap.empty() && none.midiLearn.empty());
    const CommandLine all = parse({"--midi", "--midi-map=pads.map", "--midi-learn", "learnt.map"});
    ASSERT_EQ(all.outcome, Outcome::Run) << all.text;
    EXPECT_TRUE(all.midi);
    EXPECT_EQ(all.midiMap, "pads.map");
    EXPECT_EQ(all.midiLearn, "learnt.map");
    // An empty file name is refused, not read as if the option were absent.
    EXPECT_EQ(parse({"--midi-map="}).outcome, Outcome::UsageError);
    const wxString help = parse({"--help"}).text;
    // The space after --midi matters: without it the search would also be met by --midi-map.
    for (const char* option : {"--midi ", "--midi-map=FILE", "--midi-learn=FILE"})
        EXPECT_NE(help.Find(option), wxNOT_FOUND) << option;
}

// Help is expected even when a file comes before it on the line, so the order of words does not
// decide.
TEST(CommandLine, HelpAndVersionAreAnsweredBeforeAnythingElse) {
    for (const auto& words : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"loop.wav", "--help"}}) {
        const CommandLine line = parse(words);
        EXPECT_EQ(line.outcome, Outcome::Help) << ::testing::PrintToString(words);
        EXPECT_TRUE(line.text.StartsWith("Usage: spoolwave [OPTIONS] [FILE]\n")) << line.text;
    }
    const CommandLine version = parse({"--version"});
    EXPECT_EQ(version.outcome, Outcome::Version);
    // The literals are joined at compile time, so SPOOLWAVE_VERSION has to be a string literal.
    // The whole text is compared, down to the line's end.
    EXPECT_EQ(version.text, "spoolwave " SPOOLWAVE_VERSION "\n");
}

// Each row pairs a bad line with the piece of it that the message has to quote. Several sit one
// step past an accepted limit: 32768 against 32767 for a position, 65536 against 65535 for a port.
// The twenty-digit number exceeds 64 bits and must be refused, not wrapped into range.
TEST(CommandLine, MistakesAreUsageErrorsThatNameTheMistake) {
    const struct {
        std::vector<std::string> words;
        std::string named;
    } cases[] = {
        {{"--bogus"}, "bogus"},
        {{"--position"}, "position"},
        {{"--position="}, "position"},
        {{"--position=1"}, "1"},
        {{"--position=1,2,3"}, "1,2,3"},
        {{"--position=-1,2"}, "-1,2"},
        {{"--position=+1,2"}, "+1,2"},
        {{"--position=1,"}, "1,"},
        {{"--position=a,b"}, "a,b"},
        {{"--position= 1,2"}, " 1,2"},
        {{"--position=32768,0"}, "32768,0"},
        {{"--position=99999999999999999999,0"}, "99999999999999999999,0"},
        {{"one.wav", "two.wav"}, "two.wav"},
        {{"--audio=alsa"}, "alsa"},
        {{"--audio=JACK"}, "JACK"},
        {{"--audio"}, "audio"},
        {{"--network-sync=yes"}, "network-sync"},
        {{"--state="}, "state"},
        {{"--state"}, "state"},
        {{"--osc=0"}, "0"},
        {{"--osc=65536"}, "65536"},
        {{"--osc=-1"}, "-1"},
        {{"--osc=port"}, "port"},
        {{"--osc=:9000"}, ":9000"},
        {{"--osc=127.0.0.1:"}, "127.0.0.1:"},
        {{"--osc=[::1:9000"}, "[::1:9000"},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.words);
        const std::string said = ::testing::PrintToString(c.words);
        ASSERT_EQ(line.outcome, Outcome::UsageError) << said;
        // Only the first line is searched for the mistake, so an option's name in the usage text
        // below cannot satisfy the check.
        const wxString first = line.text.BeforeFirst('\n');
        EXPECT_TRUE(first.StartsWith("spoolwave: ")) << said << "\n" << line.text;
        EXPECT_NE(first.Find(c.named), wxNOT_FOUND) << said << "\n" << first;
        // The leading newline demands that the usage starts a line of its own after the message.
        EXPECT_NE(line.text.Find("\nUsage: spoolwave [OPTIONS] [FILE]\n"), wxNOT_FOUND) << line.text;
    }
}
