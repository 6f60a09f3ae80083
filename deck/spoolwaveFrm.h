// The deck window: its controls, timers, file dialog and link objects, and
// every handler of the deck. Handlers run on the GUI thread, one at a time.
#pragma once

#include <wx/wx.h>
#include <wx/filedlg.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "deck_state.h"
#include "deck_status_bar.h"
#include "loop_start.h"
#include "loop_teller.h"
#include "sound_server.h"

namespace spoolwave {

class MyClient;
class MyServer;
class NetworkSession;
class SyncRestore;
class TapeWaveform;

namespace audio {
class TapeLoad;
}

class spoolwaveFrm : public wxFrame {
public:
    spoolwaveFrm(wxWindow* parent, wxWindowID id, const wxString& title,
                 const wxPoint& position, const wxSize& size, long style);
    ~spoolwaveFrm() override;

    void CreateGUIControls();
    void ConnectKeyDownEvent(wxWindow* window);
    void OnClose(wxCloseEvent& event);

    // Tape and transport.
    void WxButton3Click(wxCommandEvent& event);
    // Starts making the file at path the deck's tape, shown as name: it
    // decodes off the window's thread while the deck plays on, and replaces
    // the tape once decoded (TapeLoaded). A file that cannot be decoded
    // changes nothing but the name field, which then says so. A load that
    // still runs is called off.
    void OpenTape(const wxString& path, const wxString& name);
    // As OpenTape, but waits for the decoding: for a deck whose saved state
    // is restored before its window shows, the rest of which applies to the
    // tape.
    void OpenTapeAndWait(const wxString& path, const wxString& name);
    // The end of load number `load`, on the window's thread; a load called
    // off since is ignored.
    void TapeLoaded(unsigned load);
    // A tape is being loaded.
    bool TapeLoading() const { return m_tapeLoad != nullptr; }
    // On each heartbeat tick while a tape loads: how far it has come. Loads
    // called off are dropped once their threads have ended.
    void ShowLoadProgress();
    void WxButton1Click(wxCommandEvent& event);
    void WxButton2Click(wxCommandEvent& event);
    void WxToggleButton1Click(wxCommandEvent& event);
    void PlayLoop();
    void PlayLoopAt(const LoopStart& loopStart);

    // Sliders.
    void WxSlider1Scroll(wxScrollEvent& event);
    void TapeSliderScroll(wxScrollEvent& event);
    void PanSliderScroll(wxScrollEvent& event);

    // Envelope engine.
    void FadeOutTimerTimer(wxTimerEvent& event);
    void Release(int interval);
    // Empties VolText and LimitText: each time the envelope that wrote them ends.
    void ClearEnvelopeTexts();

    // Keyboard.
    void OnKeyDown(wxKeyEvent& event);
    // Sees every key first (MIDI learn); true when it takes the key, which then does nothing else.
    std::function<bool(int code)> m_keyWatcher;

    // Link commands and heartbeat.
    void WxButton5Click2(wxCommandEvent& event);
    void WxButton4Click(wxCommandEvent& event);
    // Links to this machine's master and arms for its signal. False when no
    // master answers; one that answers but refuses the link leaves the deck unlinked.
    bool LinkToLocalMaster();
    // A restored sync deck's arming, tried until its master answers: true
    // once there is nothing more to try (armed, or the performer has taken
    // the link in hand). On the last try, a deck in the network session
    // arms for its bar instead.
    bool ArmRestoredSync(bool lastTry);
    void WxTimer1Timer(wxTimerEvent& event);
    // A sync deck lets go of its link (at its own 30 %, or its master gone).
    void DropLink();
    // A master's signal and word on its next loop start, to the sync decks.
    void SignalSyncDecks(int shown);

    // Network sync (--network-sync): joins the session and shows it.
    // leadAmongPeers: a playing master leads the session even among peers;
    // startStopSync: the session's play and stop are shared with its peers.
    void JoinNetworkSession(bool leadAmongPeers = false, bool startStopSync = true);
    // Sync with no local master: armed for the session's bar.
    void ArmForSession();
    void ArmTapeForSession();
    void DisarmForSession();
    // A playing master tells the session of its loop.
    void LeadSession();
    // Each heartbeat tick: a playing master leads the session, an armed deck
    // starts on its bar (or lets go of its arming once its tape has reached
    // 30 %), and the session's peers and tempo are shown.
    void NetworkTick(bool reached30);
    // Start/stop sync: the deck's own Play and Stop are the session's. Play
    // on a deck armed for the session only starts the session (true), and
    // the deck starts on its bar with it.
    bool PlayWithSession();
    void TellSessionPlaying();
    void TellSessionStopped();
    // The session stopped by another peer stops the decks that follow it.
    void FollowSessionStop();
    // Link off, or on again (L).
    void ToggleNetworkLink();
    // Stop's own steps, for the performer's Stop and the session's.
    void StopTape();

    // Says so when the sound server is missing or gone (sound_server_status.h).
    void CheckSoundServer();

    // Steps the handlers share.
    // Once colour when the toggle is pressed, else loop colour.
    wxColour ModeColour() const;
    // Master colour on a master deck, else the mode colour: what cancelling an
    // arming key or unmuting returns the window to.
    wxColour MasterOrModeColour() const;
    // Every background change repaints the whole window, and the texts on it
    // take the colour that reads on it.
    void SetDeckBackground(const wxColour& colour);
    // Shows `vol` on the level slider and hands it to the channel, also while muted.
    void ShowLevel();
    // Once mode (the tape plays one pass) or loop mode: the channel's loop
    // flag, the toggle, its label and the window's colour.
    void SetOnceMode(bool once);

    wxTimer* WxTimer1 = nullptr;                // heartbeat: link signal and drop, position display
    wxTimer* FadeOutTimer = nullptr;            // envelope engine's tick
    wxFileDialog* WxOpenFileDialog1 = nullptr;  // Open's file chooser
    wxStaticText* LimitText = nullptr;          // a running fade's limit
    wxStaticText* VolText = nullptr;            // a running fade's level, or "random play"
    wxStaticText* MasterText = nullptr;         // "Master" while this deck is master
    wxButton* WxButton5 = nullptr;              // Master / Reset
    wxButton* WxButton4 = nullptr;              // Sync / "..." (armed)
    wxSlider* PanSlider = nullptr;              // pan, -100..100
    wxStaticText* CasseteName = nullptr;        // the "Position" caption
    wxSlider* TapeSlider = nullptr;             // position in the tape, percent
    DeckStatusBar* WxStatusBar1 = nullptr;      // tape name | transport word | envelope speed
    wxToggleButton* WxToggleButton1 = nullptr;  // Loop / Once
    wxSlider* WxSlider1 = nullptr;              // level, 0..100
    wxButton* WxButton2 = nullptr;              // Stop
    wxButton* WxButton1 = nullptr;              // Play / Pause
    wxButton* WxButton3 = nullptr;              // Open
    wxToolBar* WxToolBar1 = nullptr;            // holds Open, Play, Stop, the level and Loop
    MyClient* m_client = nullptr;               // a sync deck's link while armed
    MyServer* m_server = nullptr;               // a master's service
    NetworkSession* m_network = nullptr;        // the network session; none without --network-sync
    bool m_networkLead = false;                 // --network-lead: a master leads among peers too
    wxStaticText* NetworkText = nullptr;        // the session's peers and tempo, with network sync on

    // What the deck keeps of its link and of its starts on a loop start.
    int m_lastShown = 0;                           // the position the heartbeat read on its last tick
    std::optional<LoopStart> m_signalledLoopStart; // the loop start a master last signalled
    bool m_linkCommandRunning = false;             // a link command waits for a master's answer
    bool m_syncRole = false;                       // armed by Sync and not cancelled since: a sync deck of the set
    std::unique_ptr<SyncRestore> m_syncRestore;    // a restored sync deck's tries to arm
    bool m_sessionArmed = false;                   // armed for the network session's bar
    std::optional<HCHANNEL> m_sessionArmedChannel; // the tape armed for it
    std::optional<LoopStart> m_toldSession;        // the loop a master last told the session of
    LoopTeller m_sessionTeller;                    // when to tell it again
    std::optional<HCHANNEL> m_sessionFollowChannel; // a master's tape that follows the session
    bool m_sessionPlaying = false;                 // the session's play, as last seen (start/stop sync)
    bool m_startedBySession = false;               // armed for the session, and started by its play
    // The level the audio layer was last told to take at the loop start, and for which tape.
    HCHANNEL m_loopStartVolumeChannel = 0;
    std::optional<float> m_loopStartVolume;
    audio::SoundServer m_soundServer = audio::SoundServer::Up;  // as the status bar shows it
    int m_refusedRate = 0;  // a lost server's other rate, as the status bar shows it

    // The tape being loaded, if any, what it will be called, and its number
    // (each Open counts one).
    std::unique_ptr<audio::TapeLoad> m_tapeLoad;
    // Loads called off whose threads may still be giving back what they
    // decoded; each is dropped once its thread has ended.
    std::vector<std::unique_ptr<audio::TapeLoad>> m_calledOffLoads;
    wxString m_loadingPath;
    wxString m_loadingName;
    unsigned m_loadNumber = 0;
    std::optional<int> m_loadShownPercent;  // last shown in the name field
    // The tape's waveform behind the position slider.
    std::unique_ptr<TapeWaveform> m_waveform;

    enum {
        ID_WXTOOLBAR1 = 1001,
        ID_WXBUTTON1 = 1002,
        ID_WXBUTTON2 = 1004,
        ID_WXBUTTON3 = 1006,
        ID_WXSTATUSBAR1 = 1007,
        ID_WXTOGGLEBUTTON1 = 1010,
        ID_TAPESLIDER = 1015,
        ID_CASSETENAME = 1016,
        ID_WXTIMER1 = 1017,
        ID_WXSLIDER1 = 1020,
        ID_PANSLIDER = 1022,
        ID_WXBUTTON4 = 1023,
        ID_WXBUTTON5 = 1032,
        ID_MASTERTEXT = 1033,
        ID_FADEOUTTIMER = 1034,
        ID_VOLTEXT = 1036,
        ID_LIMITTEXT = 1037,
        ID_NETWORKTEXT = 1038,
    };

private:
    wxDECLARE_EVENT_TABLE();
};

}  // namespace spoolwave
