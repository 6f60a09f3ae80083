/*
 * Turns the text of a MIDI map into bindings, and a binding back into a line of that text.
 * readMidiMap strips each line's comment, splits the rest into words and gives them to
 * readBinding, which fills a binding or says why it can't. A bad line becomes a numbered problem
 * and reading goes on with the next. midiMapLine writes the words in the order readBinding
 * expects, with midiKeyCode and midiKeyName translating key names in the two directions.
 */
#include "midi_map_file.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace spoolwave::audio {

namespace {

// Every key of the deck's key map (deck/keys.cpp), as a map names it.
constexpr const char* kKeys = "MHFTGBONCVZX`~1234567890QWERJK-+=UL";

// At most three digits are let through, so std::stoi can neither throw nor overflow; a sign fails
// the digit test. "007" reads as 7, "0128" is refused for its length. `value` is written even when
// the range test fails, so use it only on true.
bool readNumber(const std::string& word, int lowest, int highest, int& value) {
    if (word.empty() || word.size() > 3 || !std::all_of(word.begin(), word.end(), [](unsigned char c) {
            return std::isdigit(c) != 0;
        }))
        return false;
    value = std::stoi(word);
    return value >= lowest && value <= highest;
}

std::string lower(std::string word) {
    // Taken as unsigned char because std::tolower is undefined for negative values other than EOF,
    // which a plain char may hold.
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    return word;
}

// The binding a line's words make, or why none.
std::string readBinding(const std::vector<std::string>& words, MidiBinding& binding) {
    // An empty result means success. After a failure the binding may be half filled and must be
    // dropped. Four words suffice for a controller; a note needs five, tested further down.
    if (words.size() < 4)
        return "a binding is: note|cc NUMBER CHANNEL TARGET";
    const std::string source = lower(words[0]);
    if (source != "note" && source != "cc")
        return "'" + words[0] + "' is neither note nor cc";
    binding.source = source == "note" ? MidiMessage::Kind::Note : MidiMessage::Kind::Controller;
    if (!readNumber(words[1], 0, 127, binding.number))
        return "'" + words[1] + "' is no " + source + " number (0 to 127)";
    int channel = 0;
    // Channels are written from 1 but held from 0, so "10" is stored as 9.
    if (lower(words[2]) == "any")
        binding.channel = MidiBinding::kAnyChannel;
    else if (readNumber(words[2], 1, 16, channel))
        binding.channel = channel - 1;
    else
        return "'" + words[2] + "' is no channel (1 to 16, or any)";
    const std::string target = lower(words[3]);
    if (binding.source == MidiMessage::Kind::Controller) {
        if (target == "level")
            binding.target = MidiBinding::Target::Level;
        else if (target == "pan")
            binding.target = MidiBinding::Target::Pan;
        else if (target == "position")
            binding.target = MidiBinding::Target::Position;
        else
            return "a controller moves level, pan or position, not '" + words[3] + "'";
        return words.size() == 4 ? "" : "'" + words[4] + "' is more than a controller's binding holds";
    }
    if (target != "key" || words.size() < 5)
        return "a note presses a key: note NUMBER CHANNEL key NAME";
    binding.target = MidiBinding::Target::Key;
    binding.key = midiKeyCode(words[4]);
    if (binding.key == 0)
        return "the deck has no key '" + words[4] + "'";
    // Without a light part the binding keeps the velocities it was constructed with.
    if (words.size() == 5)
        return "";
    int on = 0;
    int off = 0;
    // The count is tested first, so words[5] to words[7] are read only when they exist.
    if (words.size() != 8 || lower(words[5]) != "light" || !readNumber(words[6], 0, 127, on) ||
        !readNumber(words[7], 0, 127, off))
        return "after the key comes only: light ON OFF (velocities 0 to 127)";
    binding.lightOn = static_cast<std::uint8_t>(on);
    binding.lightOff = static_cast<std::uint8_t>(off);
    return "";
}

} // namespace

int midiKeyCode(const std::string& name) {
    // Space needs a name of its own, since a map's words are split at blanks and ' ' could never
    // arrive as one.
    if (lower(name) == "space")
        return ' ';
    if (name.size() != 1)
        return 0;
    // kKeys holds its letters in upper case, so "m" and "M" both give 'M'.
    const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return key != '\0' && std::string(kKeys).find(key) != std::string::npos ? key : 0;
}

std::string midiKeyName(int code) {
    if (code == ' ')
        return "space";
    // Only printable ASCII has a name here. That range is wider than kKeys: '!' gets a name, yet
    // midiKeyCode answers 0 for it.
    if (code < 0x21 || code > 0x7E)
        return "";
    return std::string(1, static_cast<char>(std::tolower(code)));
}

MidiMapRead readMidiMap(const std::string& text) {
    MidiMapRead read;
    std::istringstream lines(text);
    std::string line;
    // Blank and comment lines count too, so a problem's number is the line's place in the text.
    for (int number = 1; std::getline(lines, line); ++number) {
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream wordsOf(line);
        std::vector<std::string> words;
        for (std::string word; wordsOf >> word;)
            words.push_back(word);
        if (words.empty())
            continue;
        // Made anew for each line, so nothing from a refused line reaches the next.
        MidiBinding binding;
        if (const std::string why = readBinding(words, binding); !why.empty())
            read.problems.push_back({number, why});
        else
            read.bindings.push_back(binding);
    }
    return read;
}

std::string midiMapLine(const MidiBinding& binding) {
    std::string line = binding.source == MidiMessage::Kind::Note ? "note " : "cc ";
    line += std::to_string(binding.number) + " ";
    line += binding.channel == MidiBinding::kAnyChannel ? "any" : std::to_string(binding.channel + 1);
    switch (binding.target) {
    case MidiBinding::Target::Key:
        line += " key " + midiKeyName(binding.key);
        // Left out only at 127 and 0, so a fresh MidiBinding must start with those values for the
        // line to read back the same. With lightOn 64 the line ends in "light 64 0".
        if (binding.lightOn != 127 || binding.lightOff != 0)
            line += " light " + std::to_string(binding.lightOn) + " " + std::to_string(binding.lightOff);
        break;
    case MidiBinding::Target::Level:
        line += " level";
        break;
    case MidiBinding::Target::Pan:
        line += " pan";
        break;
    case MidiBinding::Target::Position:
        line += " position";
        break;
    }
    return line;
}

const std::string& defaultMidiMap() {
    // Built once, on the first call, even if several threads make it together.
    static const std::string map = R"(# The default map: a 4x4 pad grid on notes 36..51 (bottom row first), knobs on controllers 70..72.
note 36 any key space   # play / stop
note 37 any key m       # mute / unmute
note 38 any key j       # mute (or unmute) at the loop start
note 39 any key k       # one pass
note 40 any key `       # level 0
note 41 any key 3       # level 30
note 42 any key 6       # level 60
note 43 any key 0       # level 100
note 44 any key z       # fade out
note 45 any key x       # fade in
note 46 any key n       # loop / once
note 47 any key u       # random play
note 48 any key c       # sync
note 49 any key v       # master
note 50 any key t       # level up 10
note 51 any key g       # level down 10
cc 70 any level
cc 71 any pan
cc 72 any position
)";
    return map;
}

} // namespace spoolwave::audio
