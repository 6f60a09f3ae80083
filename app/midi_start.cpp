/*
 * Gathers the MIDI bindings and complaints before the sound server is reached. settleMidi decides
 * whether MIDI is on, picks one base map, then appends the learn file's bindings. Unreadable maps
 * and bad lines do not stop the start.
 */
#include "midi_start.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "midi_map_file.h"

namespace spoolwave {
namespace {

// Leaves text untouched when the file cannot be opened.
bool readFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream read;
    read << file.rdbuf();
    text = read.str();
    return true;
}

// Appends to what earlier calls put in, so the order of the calls is the order of the bindings.
void take(MidiStart& start, const std::string& name, const std::string& text) {
    const audio::MidiMapRead read = audio::readMidiMap(text);
    start.bindings.insert(start.bindings.end(), read.bindings.begin(), read.bindings.end());
    for (const audio::MidiMapProblem& problem : read.problems)
        start.complaints.push_back(name + ":" + std::to_string(problem.line) + ": " + problem.text +
                                   "; the line is left out");
}

bool fileExists(const std::string& path) { return !path.empty() && std::ifstream(path).good(); }

}  // namespace

MidiStart settleMidi(const CommandLine& line, const std::string& userMap) {
    MidiStart start;
    const std::string map = line.midiMap.utf8_string();
    start.learnPath = line.midiLearn.utf8_string();
    const bool userMapKept = fileExists(userMap);
    start.enabled = line.midi || !map.empty() || !start.learnPath.empty() || userMapKept;
    if (!start.enabled)
        return start;
    std::string text;
    if (!map.empty()) {
        if (readFile(map, text))
            take(start, map, text);
        else
            start.complaints.push_back("cannot read the MIDI map " + map + ": MIDI starts without its bindings");
    } else if (userMapKept && readFile(userMap, text)) {
        take(start, userMap, text);
    } else if (line.midi) {
        // Also reached when the performer's map exists but could not be read.
        take(start, "the default MIDI map", audio::defaultMidiMap());
    }
    // A learn file that cannot be read draws no complaint, since learning may start with a new
    // one.
    if (!start.learnPath.empty() && readFile(start.learnPath, text))
        take(start, start.learnPath, text);
    return start;
}

std::string userMidiMapPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative value is passed over in favour of HOME.
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/spoolwave/midi.map";
    const char* home = std::getenv("HOME");
    // The empty path counts as no map in settleMidi.
    if (home == nullptr || home[0] == '\0')
        return {};
    return std::string(home) + "/.config/spoolwave/midi.map";
}

}  // namespace spoolwave
