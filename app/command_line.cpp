/*
 * Turns argv into a CommandLine by way of wxCmdLineParser. parseCommandLine decodes the arguments,
 * declares the options, then calls apply for each kOptions row that was given, until one refuses
 * its value. The same table drives declaring, applying and the help text, so the three stay in
 * step. Help and version are answered before option values are checked, and one refused value
 * turns the whole result into a usage error.
 */
#include "command_line.h"

#include <wx/cmdline.h>
#include <wx/msgout.h>

#include <algorithm>
#include <string>
#include <vector>

namespace spoolwave {
namespace {

// X11 places windows with 16-bit signed coordinates.
constexpr long kLargestCoordinate = 32767;

// IsNumber lets a leading sign through, so signs are refused separately; the empty test comes
// first because text[0] needs a character. 32767 passes; 32768, -1 and +5 do not, and value is
// then left as it was.
bool readCoordinate(const wxString& text, int* value) {
    long number = 0;
    if (text.empty() || !text.IsNumber() || text[0] == '-' || text[0] == '+' || !text.ToLong(&number) ||
        number > kLargestCoordinate)
        return false;
    *value = static_cast<int>(number);
    return true;
}

// Needs exactly one comma: 10,20 gives x 10 and y 20, while 10 or 1,2,3 is refused. Both halves go
// to a local point first, so a bad second half leaves line.position unset.
bool readPosition(CommandLine& line, const wxString& value) {
    wxPoint at;
    if (value.Freq(',') != 1 || !readCoordinate(value.BeforeFirst(','), &at.x) ||
        !readCoordinate(value.AfterFirst(','), &at.y))
        return false;
    line.position = at;
    return true;
}

// Matches the whole word with its case: jack is taken, JACK refused.
bool readAudio(CommandLine& line, const wxString& value) {
    const struct {
        const char* name;
        CommandLine::Audio audio;
    } choices[] = {{"auto", CommandLine::Audio::Auto}, {"jack", CommandLine::Audio::Jack},
                   {"pulse", CommandLine::Audio::Pulse}};
    for (const auto& choice : choices)
        if (value == choice.name) {
            line.audio = choice.audio;
            return true;
        }
    return false;
}

// Every option beside --help and --version. An option is one line here (and
// its field in CommandLine); valueName is null for a switch, which gets "".
struct Option {
    const char* name;
    const char* valueName;
    const char* help;
    bool (*apply)(CommandLine& line, const wxString& value);  // false: the value is not valid
};

bool setNetworkSync(CommandLine& line, const wxString&) {
    line.networkSync = true;
    return true;
}

bool clearStartStopSync(CommandLine& line, const wxString&) {
    line.startStopSync = false;
    return true;
}

// Leading means joining: it implies --network-sync.
bool setNetworkLead(CommandLine& line, const wxString&) {
    // The application joins a session on networkSync, not on networkLead, so setting the lead
    // alone would not make it join.
    line.networkSync = true;
    line.networkLead = true;
    return true;
}

bool readStateFile(CommandLine& line, const wxString& value) {
    if (value.empty())
        return false;
    line.stateFile = value;
    return true;
}

// PORT, or ADDRESS:PORT (an IPv6 address in brackets).
bool readOsc(CommandLine& line, const wxString& value) {
    CommandLine::OscListen listen;
    wxString port = value;
    if (value.Contains(":")) {
        // Split at the last colon, since an IPv6 address has colons of its own: [::1]:9000 gives
        // host [::1] and port 9000.
        wxString host = value.BeforeLast(':');
        port = value.AfterLast(':');
        if (host.StartsWith("[") && host.EndsWith("]"))
            host = host.Mid(1, host.length() - 2);
        // The outer brackets are gone by now: :9000 and []:9000 leave no host, and [::1:9000 still
        // has its unmatched bracket, so all three are refused.
        if (host.empty() || host.Contains("[") || host.Contains("]"))
            return false;
        listen.host = host.utf8_string();
    }
    long number = 0;
    if (port.empty() || !port.IsNumber() || port[0] == '-' || port[0] == '+' || !port.ToLong(&number) ||
        number < 1 || number > 65535)
        return false;
    listen.port = static_cast<int>(number);
    // Stored only once both parts are valid; a bare 9000 keeps the host 127.0.0.1.
    line.osc = listen;
    return true;
}

bool setMidi(CommandLine& line, const wxString&) {
    line.midi = true;
    return true;
}

// The field is set even for an empty value, but parseCommandLine then drops the whole CommandLine
// for a usage error.
bool readMidiMap(CommandLine& line, const wxString& value) {
    line.midiMap = value;
    return !value.empty();
}

bool readMidiLearn(CommandLine& line, const wxString& value) {
    line.midiLearn = value;
    return !value.empty();
}

// The order here is the order of the help text and of the apply calls, whatever order was typed.
const Option kOptions[] = {
    {"position", "X,Y", "put the window's top-left corner at X,Y (pixels) instead of centring it", readPosition},
    {"audio", "jack|pulse|auto",
     "play through JACK or PulseAudio; auto (the default) takes JACK when a JACK server runs", readAudio},
    {"network-sync", nullptr, "play in time with decks and apps on the network (Ableton Link)", setNetworkSync},
    {"network-lead", nullptr,
     "as --network-sync, and a playing master sets the session's tempo and bar to its loop even among peers",
     setNetworkLead},
    {"no-start-stop-sync", nullptr,
     "with --network-sync, the session's play and stop leave the deck alone, and the deck's are its own",
     clearStartStopSync},
    {"state", "FILE", "restore the deck's state from FILE at start; save it there on exit and on request",
     readStateFile},
    {"osc", "[ADDRESS:]PORT", "take OSC control messages on PORT of ADDRESS (127.0.0.1 unless given)", readOsc},
    {"midi", nullptr, "take MIDI control on a JACK MIDI port, with ~/.config/spoolwave/midi.map or the default map",
     setMidi},
    {"midi-map", "FILE", "take MIDI control with the bindings in FILE", readMidiMap},
    {"midi-learn", "FILE", "learn MIDI bindings: a key, then a pad or knob; each is added to FILE (Escape ends)",
     readMidiLearn},
};

// GTK's own options: accepted here and left in argv for the toolkit, which
// reads them as it opens the display.
const char* const kToolkitOptions[] = {"display", "class", "name", "gtk-module"};
const char* const kToolkitSwitches[] = {"g-fatal-warnings"};

wxString usage() {
    struct Row {
        wxString words;
        wxString help;
    };
    std::vector<Row> rows;
    for (const Option& option : kOptions)
        rows.push_back({wxString("--") + option.name + (option.valueName ? wxString("=") + option.valueName : ""),
                        option.help});
    rows.push_back({"-h, --help", "show this help and exit"});
    rows.push_back({"--version", "show the version and exit"});
    // The widest left column sets the padding: --audio=jack|pulse|auto has 23 characters, so -h,
    // --help gets 13 spaces and the help texts line up.
    size_t width = 0;
    for (const Row& row : rows)
        width = std::max(width, row.words.length());

    wxString text = "Usage: spoolwave [OPTIONS] [FILE]\n"
                    "Starts one deck; FILE, if given, is its tape, loaded as Open would.\n\n"
                    "Options:\n";
    for (const Row& row : rows)
        text += "  " + wxString(row.words).Pad(width - row.words.length()) + "  " + row.help + "\n";
    text += "\nThe deck is played from the keyboard, and with --midi from a MIDI controller: see spoolwave(1).\n";
    return text;
}

// Starts from a fresh CommandLine, so nothing stored by options before the bad one reaches the
// caller.
CommandLine usageError(const wxString& message) {
    CommandLine line;
    line.outcome = CommandLine::Outcome::UsageError;
    line.text = "spoolwave: " + message + "\n" + usage();
    return line;
}

// Collects what the parser would print, so that nothing is printed here.
class CapturedMessages : public wxMessageOutput {
public:
    // Set returns the output it replaces; the destructor puts that back, so the capture lasts as
    // long as the object.
    CapturedMessages() : previous_(wxMessageOutput::Set(this)) {}
    ~CapturedMessages() override { wxMessageOutput::Set(previous_); }
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

    void Output(const wxString& text) override { text_ += text; }
    // Trim changes the string it is called on, hence the copy; it drops the trailing newline, as
    // usageError adds its own.
    wxString text() const { return wxString(text_).Trim(); }

private:
    wxMessageOutput* previous_;
    wxString text_;
};

// File names are bytes; the loader takes them as UTF-8, which nearly every
// name is. Any other is read in the locale's encoding, so that it is at least
// named when it cannot be loaded.
std::vector<std::wstring> decodedArguments(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 0; i < argc; ++i) {
        wxString argument = wxString::FromUTF8(argv[i]);
        // FromUTF8 gives an empty string for bytes that are not UTF-8; an argument that really is
        // empty stays empty either way.
        if (argument.empty())
            argument = wxString(argv[i], *wxConvCurrent);
        arguments.push_back(argument.ToStdWstring());
    }
    return arguments;
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv) {
    std::vector<std::wstring> arguments = decodedArguments(argc, argv);
    // These point into the strings of arguments, which must not grow or go away while the parser
    // reads them; a null ends the list, as in argv.
    std::vector<wchar_t*> pointers;
    for (std::wstring& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    wxCmdLineParser parser;
    parser.SetCmdLine(argc, pointers.data());
    parser.AddSwitch("h", "help", "", wxCMD_LINE_OPTION_HELP);
    parser.AddLongSwitch("version");
    for (const Option& option : kOptions) {
        if (option.valueName != nullptr)
            parser.AddLongOption(option.name);
        else
            parser.AddLongSwitch(option.name);
    }
    // Declared so that the parser does not refuse them as unknown; their values are not read here.
    for (const char* name : kToolkitOptions)
        parser.AddLongOption(name, "", wxCMD_LINE_VAL_STRING, wxCMD_LINE_HIDDEN);
    for (const char* name : kToolkitSwitches)
        parser.AddLongSwitch(name, "", wxCMD_LINE_HIDDEN);
    parser.AddParam("FILE", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);

    int parsed = 0;
    wxString complaint;
    {
        // Parse(false) holds back the parser's own usage text, and its complaints land here. They
        // are copied out before the scope ends and the earlier output returns.
        CapturedMessages messages;
        parsed = parser.Parse(false);
        complaint = messages.text();
    }

    CommandLine line;
    if (parsed == -1) {
        line.outcome = CommandLine::Outcome::Help;
        line.text = usage();
        return line;
    }
    if (parsed != 0)
        return usageError(complaint);
    // Ahead of the option values, so --version --audio=x still answers with the version.
    if (parser.Found("version")) {
        line.outcome = CommandLine::Outcome::Version;
        line.text = "spoolwave " SPOOLWAVE_VERSION "\n";
        return line;
    }
    for (const Option& option : kOptions) {
        wxString value;
        const bool given = option.valueName != nullptr ? parser.Found(option.name, &value) : parser.Found(option.name);
        if (given && !option.apply(line, value))
            return usageError(wxString::Format("--%s cannot be '%s'", option.name, value));
    }
    // One optional parameter was declared, so a second file name has already failed in Parse.
    if (parser.GetParamCount() > 0)
        line.file = parser.GetParam(0);
    return line;
}

}  // namespace spoolwave
