// The MIDI map file: good lines become bindings, each bad one a problem with
// its line number, and the table finds an event's binding.
#include <gtest/gtest.h>

#include "midi_map_file.h"

using namespace spoolwave::audio;

namespace {

// Sixteen lines go in: two that say nothing, five good ones and nine bad ones. Comment and blank
// lines give neither a binding nor a problem, yet they still count, so the first bad line is
// number 8.
TEST(MidiMapFile, LinesBecomeBindingsOrProblemsWithTheirNumbers) {
    const MidiMapRead read = readMidiMap("# a comment\n"
                                        "\n"
                                        "note 36 any key space   # play\n"
                                        "NOTE 37 10 key M light 5 1\n"
                                        "cc 7 16 level\n"
                                        "cc 8 any pan\n"
                                        "cc 9 any position\n"
                                        "note 128 any key m\n"
                                        "note 36 0 key m\n"
                                        "note 36 any key p\n"
                                        "note 36 any level\n"
                                        "cc 1 any key m\n"
                                        "pad 1 any key m\n"
                                        "note 36 any key m light 128 0\n"
                                        "note 36 any\n"
                                        "cc 1 any level now\n");
    // Asserted rather than expected, because the checks below index into the bindings.
    ASSERT_EQ(read.bindings.size(), 5u);
    EXPECT_EQ(read.bindings[0].key, ' ');
    EXPECT_EQ(read.bindings[0].channel, MidiBinding::kAnyChannel);
    EXPECT_EQ(read.bindings[1].key, 'M');
    EXPECT_EQ(read.bindings[1].channel, 9);
    EXPECT_EQ(read.bindings[1].lightOn, 5);
    EXPECT_EQ(read.bindings[1].lightOff, 1);
    EXPECT_EQ(read.bindings[2].target, MidiBinding::Target::Level);
    EXPECT_EQ(read.bindings[2].channel, 15);
    EXPECT_EQ(read.bindings[3].target, MidiBinding::Target::Pan);
    EXPECT_EQ(read.bindings[4].target, MidiBinding::Target::Position);
    std::vector<int> lines;
    for (const MidiMapProblem& problem : read.problems) {
        lines.push_back(problem.line);
        EXPECT_FALSE(problem.text.empty());
    }
    // The refusals in order: number over 127, channel 0, a key that cannot be bound, a note given
    // a level, a controller given a key, an unknown source word, a light over 127, no target, and
    // a word too many.
    EXPECT_EQ(lines, (std::vector<int>{8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_NE(read.problems[2].text.find("'p'"), std::string::npos) << read.problems[2].text;
}

TEST(MidiMapFile, EveryBindingReadsBackFromItsLine) {
    const MidiMapRead defaults = readMidiMap(defaultMidiMap());
    EXPECT_TRUE(defaults.problems.empty());
    EXPECT_EQ(defaults.bindings.size(), 19u) << "16 pads, 3 knobs";
    std::vector<MidiBinding> all = defaults.bindings;
    // Sets a channel of its own and two different light values, so a swapped pair or a channel off
    // by one would show up in the comparison. Channel 2 here has to be written as 3 in the line.
    all.push_back({.number = 60, .channel = 2, .key = '`', .lightOn = 3, .lightOff = 9});
    for (const MidiBinding& binding : all) {
        // The written line is read as a whole map by itself, so writer and reader must agree on
        // every field compared below.
        const MidiMapRead again = readMidiMap(midiMapLine(binding));
        ASSERT_EQ(again.bindings.size(), 1u) << midiMapLine(binding);
        const MidiBinding& read = again.bindings[0];
        EXPECT_EQ(read.source, binding.source);
        EXPECT_EQ(read.number, binding.number);
        EXPECT_EQ(read.channel, binding.channel);
        EXPECT_EQ(read.target, binding.target);
        EXPECT_EQ(read.key, binding.key);
        EXPECT_EQ(read.lightOn, binding.lightOn);
        EXPECT_EQ(read.lightOff, binding.lightOff);
    }
}

// A channel of its own outweighs any channel; a later line replaces an earlier one.
TEST(MidiMapFile, TheTableFindsTheBindingThatCounts) {
    // The controller shares number 36 with two of the notes, which shows that the kind of message
    // is part of the lookup.
    const MidiTable table(readMidiMap("note 36 any key m\n"
                                      "note 36 2 key j\n"
                                      "note 40 any key k\n"
                                      "note 40 any key 5\n"
                                      "cc 36 any pan\n")
                              .bindings);
    // A key of 0 means there is no key to compare, as for the controller that sets the pan.
    const struct {
        MidiMessage message;
        int key;
        bool found;
    } cases[] = {
        {{MidiMessage::Kind::Note, 0, 36, 1}, 'M', true},
        {{MidiMessage::Kind::Note, 1, 36, 1}, 'J', true},
        {{MidiMessage::Kind::Note, 5, 40, 1}, '5', true},
        {{MidiMessage::Kind::Note, 0, 37, 1}, 0, false},
        {{MidiMessage::Kind::Controller, 0, 36, 1}, 0, true},
        {{MidiMessage::Kind::Controller, 0, 40, 1}, 0, false},
    };
    // Note 36 on channel 0 falls back to the any-channel line and gives 'M'; on channel 1, which
    // the file calls 2, the more exact line gives 'J'. Note 40 gives '5' from the later of its two
    // lines.
    for (const auto& c : cases) {
        const MidiBinding* found = table.find_RT(c.message);
        ASSERT_EQ(found != nullptr, c.found) << int(c.message.number);
        if (found != nullptr && c.key != 0) {
            EXPECT_EQ(found->key, c.key);
        }
    }
}

} // namespace
