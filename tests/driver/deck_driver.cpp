// Test driver: one real deck window, built from the deck's own sources and
// driven by commands on stdin, one per line. It prints the deck's labels and
// state, and a line whenever a link signal arrives or leaves, so that tests
// and benchmarks can run several real decks as processes.
//
// Arguments: --audio=jack|pulse|auto picks the output before the deck opens
//            it (auto, as the deck does, by default); --network-sync joins
//            the network session, as the deck's own option does;
//            --watch-lag turns the window's thread's watch every 1 ms instead
//            of every 10 ms, for `lag` (a 1 ms timer costs a deck that
//            stands idle several times its own heartbeat's work).
// Commands: load PATH (answered once the tape has loaded, or failed to) |
//           load-blocking PATH (decodes the file on the window's thread and
//           drops it, as loads once did: a peer for measuring the window's
//           stalls) | ping | lag (the longest gap between two turns of the
//           watch's timer on the window's thread since the last lag) | play |
//           stop | toggle | master | sync | slider N |
//           seek N (as if the performer dragged the position slider) | state | quit
// Output:   ready | ok CMD | lag MS | state k=v ... (name: the status bar's
//           first field; notice: a notice covers it; underruns: the output's;
//           session_bar_ns: the network session's first bar after the last
//           whole ten seconds) | signal-in N | signal-out N |
//           message TEXT|CAPTION|STYLE | word-out AT_NS PASS_NS [SERVER_FRAME]
//           (a master's word on its loop start, as it went out)
#include <wx/filename.h>
#include <wx/wx.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "clock.h"
#include "engine.h"
#include "link_commands.h"
#include "link_diagnostics.h"
#include "link_timing.h"
#include "network_session.h"
#include "network_sync.h"
#include "network_tempo.h"
#include "spoolwaveFrm.h"
#include "sync_link.h"

namespace {

using spoolwave::spoolwaveFrm;

void say(const std::string& line) {
    std::cout << line << '\n' << std::flush;
}

// One word, as every value of the state line: spaces become underscores.
std::string oneWord(wxString text) {
    text.Replace(" ", "_");
    return text.ToStdString(wxConvUTF8);
}

std::string colourText(const wxColour& c) {
    return std::to_string(c.Red()) + "," + std::to_string(c.Green()) + "," + std::to_string(c.Blue());
}

class DriverApp : public wxApp {
public:
    bool OnInit() override {
        for (int i = 1; i < argc; ++i) {
            const wxString arg = argv[i];
            if (arg == "--audio=jack")
                spoolwave::audio::chooseOutput(spoolwave::audio::OutputKind::Jack);
            else if (arg == "--audio=pulse")
                spoolwave::audio::chooseOutput(spoolwave::audio::OutputKind::Pulse);
        }
        m_deck = new spoolwaveFrm(nullptr, 1, "spoolwave", wxDefaultPosition, wxDefaultSize, 0x20009c44);
        bool startStopSync = true;
        for (int i = 1; i < argc; ++i)
            startStopSync = startStopSync && wxString(argv[i]) != "--no-start-stop-sync";
        for (int i = 1; i < argc; ++i)
            if (wxString(argv[i]) == "--network-sync" || wxString(argv[i]) == "--network-lead")
                m_deck->JoinNetworkSession(wxString(argv[i]) == "--network-lead", startStopSync);
        spoolwave::linkMessageBox() = [](const wxString& text, const wxString& caption, long style) {
            say("message " + text.ToStdString() + "|" + caption.ToStdString() + "|" + std::to_string(style));
        };
        SetTopWindow(m_deck);
        m_deck->Show(true);

        m_watch.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            const auto now = std::chrono::steady_clock::now();
            if (m_lastWatch)
                m_longestGap = std::max(m_longestGap, now - *m_lastWatch);
            m_lastWatch = now;
            reportSignals();
            if (m_loadAnswerDue && !m_deck->TapeLoading()) {
                m_loadAnswerDue = false;
                say("ok load");
            }
        });
        bool watchLag = false;
        for (int i = 1; i < argc; ++i)
            watchLag = watchLag || wxString(argv[i]) == "--watch-lag";
        m_watch.Start(watchLag ? 1 : 10, wxTIMER_CONTINUOUS);

        std::thread([this] {
            std::string line;
            while (std::getline(std::cin, line))
                CallAfter([this, line] { run(line); });
            CallAfter([this] { m_deck->Close(true); });
        }).detach();
        say("ready");
        return true;
    }

private:
    void run(const std::string& line) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        wxCommandEvent click;
        if (command == "load") {
            std::string path;
            std::getline(words >> std::ws, path);
            const wxString file = wxString::FromUTF8(path);
            m_deck->OpenTape(file, wxFileName(file).GetFullName());
            m_loadAnswerDue = true;
            return;
        } else if (command == "load-blocking") {
            std::string path;
            std::getline(words >> std::ws, path);
            BASS_SampleFree(BASS_SampleLoad(0, path.c_str(), 0, 0, 1, 0));
        } else if (command == "ping") {
        } else if (command == "lag") {
            say("lag " + std::to_string(std::chrono::duration<double, std::milli>(m_longestGap).count()));
            m_longestGap = {};
        } else if (command == "play") {
            m_deck->WxButton1Click(click);
        } else if (command == "stop") {
            m_deck->WxButton2Click(click);
        } else if (command == "toggle") {
            m_deck->WxToggleButton1->SetValue(!m_deck->WxToggleButton1->GetValue());
            m_deck->WxToggleButton1Click(click);
        } else if (command == "master") {
            m_deck->WxButton5Click2(click);
        } else if (command == "sync") {
            m_deck->WxButton4Click(click);
        } else if (command == "slider") {
            int value = 0;
            words >> value;
            m_deck->TapeSlider->SetValue(value);
        } else if (command == "seek") {
            int value = 0;
            words >> value;
            m_deck->TapeSlider->SetValue(value);
            wxScrollEvent scroll;
            m_deck->TapeSliderScroll(scroll);
        } else if (command == "key") {
            char key = 0;
            words >> key;
            wxKeyEvent press(wxEVT_KEY_DOWN);
            press.m_keyCode = std::toupper(static_cast<unsigned char>(key));
            m_deck->OnKeyDown(press);
        } else if (command == "state") {
            printState();
        } else if (command == "quit") {
            m_deck->Close(true);
            return;
        } else {
            say("unknown " + command);
            return;
        }
        reportSignals();
        say("ok " + command);
    }

    void printState() {
        spoolwaveFrm& d = *m_deck;
        std::ostringstream out;
        out << "state master_button=" << d.WxButton5->GetLabelText().ToStdString()
            << " sync_button=" << d.WxButton4->GetLabelText().ToStdString()
            << " master_text=" << d.MasterText->GetLabel().ToStdString()
            << " sync=" << spoolwave::sync << " slider=" << d.TapeSlider->GetValue()
            << " status=" << d.WxStatusBar1->GetStatusText(1).ToStdString()
            << " name=" << oneWord(d.WxStatusBar1->GetStatusText(0)) << " notice=" << d.WxStatusBar1->noticeShown()
            << " colour=" << colourText(d.GetBackgroundColour()) << " client=" << (d.m_client != nullptr)
            << " server=" << (d.m_server != nullptr)
            << " links=" << (d.m_server != nullptr ? spoolwave::linkCount(*d.m_server) : 0)
            << " signals_in=" << spoolwave::linkActivity().signalsReceived
            << " signals_out=" << spoolwave::linkActivity().signalsSent
            << " network=" << (d.m_network != nullptr) << " session_armed=" << d.m_sessionArmed
            << " network_leads=" << spoolwave::networkActivity().leads
            << " network_starts=" << spoolwave::networkActivity().starts
            << " network_follows=" << spoolwave::networkActivity().follows << " underruns="
            << (spoolwave::audio::engine() != nullptr ? spoolwave::audio::engine()->output().underruns() : 0);
        if (d.m_network != nullptr) {
            // The session's first bar after the last whole ten seconds of the
            // clock: the same on every peer whose view of the session agrees.
            constexpr std::int64_t kTen = 10'000'000'000;
            const std::int64_t from = spoolwave::monotonicNs() / kTen * kTen;
            out << " session_bar_ns=" << d.m_network->nextStart(from, spoolwave::kBeatsPerBar).atNs;
            out << " session_playing=" << d.m_network->playing();
        }
        if (d.NetworkText != nullptr)
            out << " network_text=" << oneWord(d.NetworkText->GetLabel());
        say(out.str());
    }

    void reportSignals() {
        const spoolwave::LinkActivity& now = spoolwave::linkActivity();
        for (; m_reportedIn < now.signalsReceived; ++m_reportedIn)
            say("signal-in " + std::to_string(m_reportedIn + 1));
        for (; m_reportedOut < now.signalsSent; ++m_reportedOut)
            say("signal-out " + std::to_string(m_reportedOut + 1));
        if (m_reportedWords < now.wordsTold) {
            m_reportedWords = now.wordsTold;
            say("word-out " + spoolwave::encodeLoopStart(now.lastWordTold));
        }
    }

    spoolwaveFrm* m_deck = nullptr;
    wxTimer m_watch;
    bool m_loadAnswerDue = false;  // "ok load" is said once the tape has loaded
    std::optional<std::chrono::steady_clock::time_point> m_lastWatch;
    std::chrono::steady_clock::duration m_longestGap{};
    long m_reportedIn = 0;
    long m_reportedOut = 0;
    long m_reportedWords = 0;
};

}  // namespace

wxIMPLEMENT_APP(DriverApp);
