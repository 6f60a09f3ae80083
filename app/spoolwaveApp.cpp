/*
 * Runs the deck from its settled start to the end of the process. Initialize opens the display or
 * says why it could not; OnInit then builds the window, restores the state or opens the tape,
 * attaches OSC and MIDI, and has KeepState answer the session manager. Signals, closing the
 * window, OSC and the session all save through m_keeper, whose save() returns an empty string on
 * success and the reason otherwise.
 */
#include "spoolwaveApp.h"

#include <gtk/gtk.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "deck_signals.h"
#include "deck_snapshot.h"
#include "engine.h"
#include "spoolwaveFrm.h"
#include "window_placement.h"

namespace {

// The display the toolkit tried: its --display, else the environment's.
std::string triedDisplay() {
    // In order of precedence; the first that is set and not empty is named.
    const char* const tried[] = {gdk_get_display_arg_name(), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")};
    for (const char* name : tried)
        if (name != nullptr && name[0] != '\0')
            return name;
    return {};
}

void say(const std::string& text) { std::fprintf(stderr, "spoolwave: %s\n", text.c_str()); }

}  // namespace

spoolwaveFrmApp::spoolwaveFrmApp(const spoolwave::CommandLine& commandLine, bool& noDisplay,
                                 spoolwave::DeckStart start)
    : m_commandLine(commandLine), m_noDisplay(noDisplay), m_start(std::move(start)) {}

spoolwaveFrmApp::~spoolwaveFrmApp() = default;

// The toolkit would report a missing display as a time-stamped error that
// asks about DISPLAY only.
bool spoolwaveFrmApp::Initialize(int& count, wxChar** arguments) {
    bool opened = false;
    {
        // Silences the toolkit's log for this one call; the scope ends before the deck reports in
        // its own words.
        const wxLogNull quiet;
        opened = wxApp::Initialize(count, arguments);
    }
    if (!opened) {
        // main turns this into exit status 1 once wxEntry returns.
        m_noDisplay = true;
        const std::string display = triedDisplay();
        if (display.empty())
            std::fputs("spoolwave: cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set\n", stderr);
        else
            std::fprintf(stderr, "spoolwave: cannot open display '%s'\n", display.c_str());
    }
    return opened;
}

bool spoolwaveFrmApp::OnInit() {
    using spoolwave::SavedDeck;
    // Not deleted here: a wxWidgets top-level window destroys itself after it is closed.
    spoolwave::spoolwaveFrm* frame = new spoolwave::spoolwaveFrm(nullptr, 1, "spoolwave", wxDefaultPosition, wxDefaultSize, 0x20009c44);
    // What the command line says outweighs what the state says.
    const std::optional<SavedDeck>& state = m_start.state;
    std::optional<wxPoint> position = m_commandLine.position;
    if (!position && state && state->window)
        position = wxPoint(state->window->x, state->window->y);
    spoolwave::placeWindow(*frame, position);
    // The options add to the state: either may ask to lead, or to keep play and stop apart.
    if (m_commandLine.networkSync || (state && state->networkSync))
        frame->JoinNetworkSession(m_commandLine.networkLead || (state && state->networkLead),
                                  m_commandLine.startStopSync && (!state || state->startStopSync));
    wxString file;
    if (!m_commandLine.file.empty()) {
        // Absolute, as the file chooser gives it: the tape's path is kept.
        wxFileName given(m_commandLine.file);
        given.MakeAbsolute();
        file = given.GetFullPath();
    }
    std::string unloadedTape;
    if (state) {
        // A copy, so that FILE can replace the tape while the rest of the saved state is still
        // restored.
        SavedDeck restored = *state;
        if (!file.empty())
            restored.tape = file.utf8_string();
        spoolwave::restoreDeck(*frame, restored);
        // No tape is open after the restore, so its path is handed to the keeper instead of being
        // forgotten.
        if (spoolwave::sfilename.empty())
            unloadedTape = restored.tape;
    } else if (!file.empty()) {
        frame->OpenTape(file, wxFileName(file).GetFullName());
    }
    // Listening before the session manager hears that the deck is open.
    if (m_commandLine.osc)
        ListenForOsc(*frame);
    if (spoolwave::audio::MidiControl* midi = spoolwave::audio::midiControl())
        m_midi = std::make_unique<spoolwave::MidiRemote>(*frame, *midi, m_commandLine.midiLearn.utf8_string());
    if (!m_start.statePath.empty())
        KeepState(*frame, unloadedTape);
    // Closing the window saves the state (in a session only the session
    // manager's save does); either way the deck's own threads end first.
    if (m_keeper != nullptr || m_remote != nullptr || m_midi != nullptr)
        frame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            if (m_keeper != nullptr && m_start.session == nullptr)
                SaveState();
            // After the save and before Skip lets the window be destroyed: both remotes were given
            // a reference to the frame.
            m_remote.reset();
            m_midi.reset();
            m_start.session.reset();
            event.Skip();
        });
    SetTopWindow(frame);
    frame->Show(true);
    return true;
}

// Called only with a state path. The session gets its answer to the open before serve() starts,
// and guiReady comes last, when the keeper its save needs is in place; until then SIGTERM ends the
// process directly.
void spoolwaveFrmApp::KeepState(spoolwave::spoolwaveFrm& frame, const std::string& unloadedTape) {
    m_keeper = std::make_unique<spoolwave::StateKeeper>(frame, m_start.statePath, m_start.session.get());
    if (!m_start.damage.empty())
        frame.WxStatusBar1->showPassingNotice("Cannot read ", wxFileName(wxString::FromUTF8(m_start.statePath)).GetFullName());
    if (spoolwave::NsmClient* session = m_start.session.get()) {
        if (m_start.damage.empty())
            session->replyOpen();
        else
            session->refuseOpen(spoolwave::NsmClient::kErrBadProject, "the deck's state is damaged: " + m_start.damage);
        // CallAfter gives the session client its way onto the GUI thread, where the window may be
        // touched.
        session->serve([&frame](std::function<void()> task) { frame.CallAfter(std::move(task)); },
                       [this] { SaveForSession(); });
    }
    m_keeper->restored(unloadedTape);
    // Closing goes through the handler bound in OnInit, so a SIGTERM outside a session saves as
    // well.
    spoolwave::guiReady([&frame] { frame.Close(true); }, [this] { SaveState(); });
}

// Needs m_commandLine.osc to be set, which OnInit checks. A failure to listen is said and the deck
// runs on without OSC.
void spoolwaveFrmApp::ListenForOsc(spoolwave::spoolwaveFrm& frame) {
    std::string why;
    m_remote = spoolwave::OscRemote::listen(frame, m_commandLine.osc->host, m_commandLine.osc->port, &why);
    if (m_remote == nullptr) {
        say("no OSC control: " + why);
        return;
    }
    // m_keeper is looked at when a save is asked for, not now: OnInit calls KeepState after this,
    // so it is still null here.
    m_remote->onSave([this] { return m_keeper != nullptr ? m_keeper->save() : "the deck keeps no state (see --state)"; });
}

// Needs m_keeper; the callers run only once KeepState has made it.
void spoolwaveFrmApp::SaveState() {
    if (const std::string failed = m_keeper->save(); !failed.empty())
        say("could not save the deck's state: " + failed);
}

void spoolwaveFrmApp::SaveForSession() {
    // A save may still be queued for the GUI thread after closing the window has dropped the
    // session.
    if (m_start.session == nullptr)
        return;
    if (const std::string failed = m_keeper->save(); failed.empty())
        m_start.session->replySave();
    else
        m_start.session->refuseSave(failed);
}

int spoolwaveFrmApp::OnExit() {
    // Ends the process here with status 0, so after a run wxEntry does not return to main.
    exit(0);
}
