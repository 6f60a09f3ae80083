/*
 * Builds the deck window, opens the audio output and takes both down again when the window closes.
 * The constructor does all its work through CreateGUIControls, which creates the controls, then
 * the timers, then the audio output, and last paints the background, since each step uses what
 * came before. The globals defined here hold the tape's handles, level and pan, which the handlers
 * share. SetDeckBackground is the one place where the window's colour changes, so that the texts
 * on it stay readable.
 */
#include "spoolwaveFrm.h"

#include <cstdlib>
#include <ctime>

#include "deck_colours.h"
#include "deck_style.h"
#include "drop_target.h"
#include "engine.h"
#include "network_session.h"
#include "readout_colour.h"
#include "sync_link.h"
#include "sync_restore.h"
#include "tape_load.h"
#include "tape_waveform.h"

namespace spoolwave {

// The sliders take the tape's length from `sam` but set position, level and pan on `channel`. 0 is
// BASS's value for no handle.
HSAMPLE sam = 0;
HCHANNEL channel = 0;
wxString sfilename;
// A percentage, handed to the channel as a fraction: 75 becomes 0.75.
float vol = 0.0f;
// From -100 (left) to 100 (right), also divided by 100 for the channel: -50 becomes -0.5.
float pan = 0.0f;
// Other than 0 while the deck is muted.
float check_vol = 0.0f;
wxString what = "d";
int fadeout_limit = 0;
int fadein_limit = 100;
int timer_interval = 500;
int sync = 0;

namespace {

// The layout counts frame positions from the top of the tool bar, as the
// tool bar lies inside the client area; wxGTK puts a frame's children in the
// area below the tool bar instead.
constexpr int kToolBarHeight = 26;

// Takes a position as the layout counts it: (-4, 104) becomes (-4, 78).
wxPoint belowToolBar(int x, int y) { return wxPoint(x, y - kToolBarHeight); }

}  // namespace

// Button and scroll events are command events and climb from a control to its parents, so the
// frame also receives those of the controls inside the tool bar. Key events don't climb, which is
// why ConnectKeyDownEvent exists.
wxBEGIN_EVENT_TABLE(spoolwaveFrm, wxFrame)
    EVT_KEY_DOWN(spoolwaveFrm::OnKeyDown)
    EVT_CLOSE(spoolwaveFrm::OnClose)
    EVT_TIMER(ID_WXTIMER1, spoolwaveFrm::WxTimer1Timer)
    EVT_TIMER(ID_FADEOUTTIMER, spoolwaveFrm::FadeOutTimerTimer)
    EVT_BUTTON(ID_WXBUTTON5, spoolwaveFrm::WxButton5Click2)
    EVT_BUTTON(ID_WXBUTTON4, spoolwaveFrm::WxButton4Click)
    EVT_COMMAND_SCROLL(ID_PANSLIDER, spoolwaveFrm::PanSliderScroll)
    EVT_COMMAND_SCROLL(ID_TAPESLIDER, spoolwaveFrm::TapeSliderScroll)
    EVT_TOGGLEBUTTON(ID_WXTOGGLEBUTTON1, spoolwaveFrm::WxToggleButton1Click)
    EVT_COMMAND_SCROLL(ID_WXSLIDER1, spoolwaveFrm::WxSlider1Scroll)
    EVT_BUTTON(ID_WXBUTTON2, spoolwaveFrm::WxButton2Click)
    EVT_BUTTON(ID_WXBUTTON1, spoolwaveFrm::WxButton1Click)
    EVT_BUTTON(ID_WXBUTTON3, spoolwaveFrm::WxButton3Click)
wxEND_EVENT_TABLE()

spoolwaveFrm::spoolwaveFrm(wxWindow* parent, wxWindowID id, const wxString& title,
                           const wxPoint& position, const wxSize& size, long style)
    : wxFrame(parent, id, title, position, size, style) {
    CreateGUIControls();
}

// Defined here and not in the header, where TapeLoad, SyncRestore and TapeWaveform are only
// declared: their unique_ptr members need the complete types to delete them.
spoolwaveFrm::~spoolwaveFrm() = default;

void spoolwaveFrm::CreateGUIControls() {
    applyDeckStyle();
    // The layout's faces, Tahoma and Verdana, are Windows fonts. Liberation Sans
    // stands in for Tahoma (plain and bold), and DejaVu Sans, as wide and open
    // as Verdana, for the caption; both read well at 8 pt.
    wxFont plain(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Liberation Sans");
    wxFont bold(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Liberation Sans");
    wxFont caption(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "DejaVu Sans");
    const long sliderStyle = wxSL_HORIZONTAL | wxSL_SELRANGE;

    // Each control on the bar is created as the bar's child and then added with AddControl, which
    // requires that parent.
    WxToolBar1 = new wxToolBar(this, ID_WXTOOLBAR1, wxPoint(0, 0), wxSize(309, kToolBarHeight), wxTB_FLAT, "toolbar");
    WxToolBar1->SetFont(plain);

    WxButton3 = new wxButton(WxToolBar1, ID_WXBUTTON3, "Open", wxPoint(0, 0), wxSize(35, 21), 0,
                             wxDefaultValidator, "WxButton3");
    WxButton3->SetFont(plain);
    WxToolBar1->AddControl(WxButton3);

    WxButton1 = new wxButton(WxToolBar1, ID_WXBUTTON1, "Play", wxPoint(35, 0), wxSize(38, 21), 0,
                             wxDefaultValidator, "WxButton1");
    WxButton1->SetFont(plain);
    WxToolBar1->AddControl(WxButton1);

    WxButton2 = new wxButton(WxToolBar1, ID_WXBUTTON2, "Stop", wxPoint(73, 0), wxSize(41, 21), 0,
                             wxDefaultValidator, "WxButton2");
    WxButton2->SetFont(plain);
    WxToolBar1->AddControl(WxButton2);

    WxSlider1 = new wxSlider(WxToolBar1, ID_WXSLIDER1, 0, 0, 100, wxPoint(114, 0), wxSize(150, 21),
                             sliderStyle, wxDefaultValidator, "WxSlider1");
    WxSlider1->SetRange(0, 100);
    WxSlider1->SetValue(0);
    WxSlider1->SetForegroundColour(*wxBLACK);
    WxSlider1->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_SCROLLBAR));
    WxSlider1->SetFont(plain);
    WxToolBar1->AddControl(WxSlider1);

    WxToggleButton1 = new wxToggleButton(WxToolBar1, ID_WXTOGGLEBUTTON1, "Loop", wxPoint(264, 0),
                                         wxSize(39, 21), 0, wxDefaultValidator, "WxToggleButton1");
    WxToggleButton1->SetValue(false);
    WxToggleButton1->SetFont(plain);
    WxToolBar1->AddControl(WxToggleButton1);

    WxStatusBar1 = new DeckStatusBar(this, ID_WXSTATUSBAR1, "statusBar");
    // The three fields must exist before text goes into field 2, and the count must match the
    // number of widths set below.
    WxStatusBar1->SetFieldsCount(3);
    WxStatusBar1->showNoTape();
    WxStatusBar1->showTransport("Stopped");
    WxStatusBar1->SetStatusText("m", 2);
    WxStatusBar1->SetStatusWidths(3, DeckStatusBar::kFieldWidths);

    TapeSlider = new wxSlider(this, ID_TAPESLIDER, 0, 0, 100, belowToolBar(-4, 104), wxSize(317, 35),
                              sliderStyle, wxDefaultValidator, "TapeSlider");
    TapeSlider->SetRange(0, 100);
    TapeSlider->SetValue(0);
    TapeSlider->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE));
    TapeSlider->SetFont(plain);
    // Holds on to the position slider, so it can be made only once the slider exists.
    m_waveform = std::make_unique<TapeWaveform>(*TapeSlider);

    CasseteName = new wxStaticText(this, ID_CASSETENAME, "Position", belowToolBar(250, 89), wxDefaultSize, 0,
                                   "CasseteName");
    CasseteName->SetFont(caption);

    PanSlider = new wxSlider(this, ID_PANSLIDER, 0, -100, 100, belowToolBar(99, 60), wxSize(110, 21),
                             sliderStyle, wxDefaultValidator, "PanSlider");
    PanSlider->SetRange(-100, 100);
    PanSlider->SetValue(0);
    PanSlider->SetForegroundColour(wxColour(255, 128, 0));
    PanSlider->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_SCROLLBAR));
    PanSlider->SetFont(plain);

    WxButton4 = new wxButton(this, ID_WXBUTTON4, "Sync", belowToolBar(2, 28), wxSize(32, 15), 0,
                             wxDefaultValidator, "WxButton4");
    WxButton4->SetFont(plain);

    WxButton5 = new wxButton(this, ID_WXBUTTON5, "Master", belowToolBar(33, 28), wxSize(39, 15), 0,
                             wxDefaultValidator, "WxButton5");
    WxButton5->SetFont(plain);

    // The texts take their colour from the background (SetDeckBackground).
    MasterText = new wxStaticText(this, ID_MASTERTEXT, "Master", belowToolBar(252, 31), wxDefaultSize, 0,
                                  "MasterText");
    MasterText->SetFont(bold);

    VolText = new wxStaticText(this, ID_VOLTEXT, "100", belowToolBar(4, 46), wxDefaultSize, 0, "VolText");
    VolText->SetFont(plain);

    LimitText = new wxStaticText(this, ID_LIMITTEXT, "100", belowToolBar(35, 46), wxDefaultSize, 0, "LimitText");
    LimitText->SetFont(plain);

    WxOpenFileDialog1 = new wxFileDialog(this, "Choose a file", "", "", "*.*", wxFD_OPEN,
                                         wxDefaultPosition, wxDefaultSize, "filedlg");
    WxOpenFileDialog1->SetName("filedlg");  // wxGTK ignores the name given at creation

    // Only created here, not started; the heartbeat below runs from now on, every 10 ms, its ticks
    // delivered by the event loop.
    FadeOutTimer = new wxTimer(this, ID_FADEOUTTIMER);
    WxTimer1 = new wxTimer(this, ID_WXTIMER1);
    WxTimer1->Start(10, wxTIMER_CONTINUOUS);

    SetStatusBar(WxStatusBar1);
    // Has to follow the last AddControl, as it lays out what the bar holds by then.
    WxToolBar1->Realize();
    SetToolBar(WxToolBar1);
    SetTitle("Spool Wave");
    SetIcon(wxNullIcon);
    // Center replaces the position (8, 8) given here; only the size lasts.
    SetSize(8, 8, 317, 188);
    Center(wxBOTH);

    Connect(wxID_ANY, wxEVT_KEY_DOWN, wxKeyEventHandler(spoolwaveFrm::OnKeyDown), nullptr, this);
    // Reaches the controls that exist by now, those in the tool bar through recursion. A control
    // made later must be connected by itself, as JoinNetworkSession does.
    for (wxWindow* child : GetChildren())
        ConnectKeyDownEvent(child);
    acceptDroppedTapes(*this);

    srand(static_cast<unsigned>(time(nullptr)));
    m_server = nullptr;

    // A deck started before its sound server plays once the server is there.
    audio::awaitMissingServer(true);
    // Device -1 is the system's default output.
    BASS_Init(-1, 44100, 0, nullptr, nullptr);
    BASS_SetVolume(1.0f);
    const DWORD updatePeriod = BASS_GetConfig(BASS_CONFIG_UPDATEPERIOD);
    BASS_INFO info{};
    BASS_GetInfo(&info);
    // Playback buffer in milliseconds: the update period plus the least the device needs, so 10
    // and 20 would give 30. BASS applies the setting only to streams created afterwards, so it
    // belongs here, ahead of any tape.
    BASS_SetConfig(BASS_CONFIG_BUFFER, updatePeriod + info.minbuf);
    // Must follow BASS_Init, so that a server missing at start is reported at once.
    CheckSoundServer();

    // Comes after the texts are created, because it colours those it finds among the frame's
    // children.
    SetDeckBackground(kLoopColour);
    // Equal largest and smallest sizes keep the window from being resized.
    SetMaxSize(wxSize(317, 188));
    SetMinSize(wxSize(317, 188));
    WxSlider1->SetValue(100);
    PanSlider->SetValue(0);
    MasterText->SetLabel("");
    VolText->SetLabel("");
    LimitText->SetLabel("");
}

// In the free space right of Master: the session at a glance.
void spoolwaveFrm::JoinNetworkSession(bool leadAmongPeers, bool startStopSync) {
    // A later call can switch leading on but never off. The session itself is made once, so
    // startStopSync counts only in the first call.
    m_networkLead = m_networkLead || leadAmongPeers;
    if (m_network != nullptr)
        return;
    m_network = new NetworkSession(startStopSync);
    NetworkText = new wxStaticText(this, ID_NETWORKTEXT, "", belowToolBar(80, 31), wxDefaultSize, 0, "NetworkText");
    // This label is new since the background was last set, so it takes its colour here; from the
    // next change on, SetDeckBackground finds it with the others.
    NetworkText->SetForegroundColour(readoutColourOn(GetBackgroundColour()));
    NetworkText->SetFont(VolText->GetFont());
    ConnectKeyDownEvent(NetworkText);
}

// Walks down from `window` through all its descendants. The last argument makes the frame the
// receiver, so OnKeyDown runs on the deck whichever control has the focus. Null is ignored.
void spoolwaveFrm::ConnectKeyDownEvent(wxWindow* window) {
    if (window == nullptr)
        return;
    window->Connect(wxID_ANY, wxID_ANY, wxEVT_KEY_DOWN, wxKeyEventHandler(spoolwaveFrm::OnKeyDown), nullptr,
                    this);
    for (wxWindow* child : window->GetChildren())
        ConnectKeyDownEvent(child);
}

// Loads that run are called off and their threads ended before the process ends.
void spoolwaveFrm::OnClose(wxCloseEvent&) {
    // exit(0) below never returns, so nothing may be left to this window's destructor: loads,
    // links and the session are released here by hand, and the pointers cleared.
    m_tapeLoad.reset();
    m_calledOffLoads.clear();
    if (m_server != nullptr) {
        delete m_server;
        m_server = nullptr;
    }
    if (m_client != nullptr) {
        delete m_client;
        m_client = nullptr;
    }
    delete m_network;  // leaves the session and ends its threads
    m_network = nullptr;
    exit(0);
}

wxColour spoolwaveFrm::ModeColour() const {
    return WxToggleButton1->GetValue() ? kOnceColour : kLoopColour;
}

// The master role is judged by m_server alone, so a caller must have set or cleared that pointer
// before it asks for the colour.
wxColour spoolwaveFrm::MasterOrModeColour() const { return m_server != nullptr ? kMasterColour : ModeColour(); }

// The texts on the background take the colour that reads on it.
void spoolwaveFrm::SetDeckBackground(const wxColour& colour) {
    SetBackgroundColour(colour);
    const wxColour text = readoutColourOn(colour);
    // Looks at direct children only; a text placed inside another control would keep its old
    // colour.
    for (wxWindow* child : GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child))
            label->SetForegroundColour(text);
    Refresh(true, nullptr);
}

// `vol` keeps any fraction the slider cannot show, and so does the channel.
void spoolwaveFrm::ShowLevel() {
    // With vol at 62.5 the slider shows 62 and the channel gets 0.625. SetValue raises no scroll
    // event, so WxSlider1Scroll does not run and cut vol down to 62.
    WxSlider1->SetValue(static_cast<int>(vol));
    BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, vol / 100);
}

}  // namespace spoolwave
