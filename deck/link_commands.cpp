#include "link_commands.h"

#include <wx/msgdlg.h>

#include <memory>

#include "deck_colours.h"
#include "loop_timing.h"
#include "spoolwaveFrm.h"
#include "sync_link.h"

namespace spoolwave {

LinkMessageBox& linkMessageBox() {
    static LinkMessageBox show = [](const wxString& text, const wxString& caption, long style) {
        wxMessageBox(text, caption, style, nullptr);
    };
    return show;
}

namespace {

// The toolkit runs the event loop while it waits for a master's answer, so a
// key or a click can arrive in the middle of a link command: it is ignored.
class LinkCommand {
public:
    explicit LinkCommand(bool& running) : running_(running), owner_(!running) { running = true; }
    ~LinkCommand() {
        if (owner_)
            running_ = false;
    }
    LinkCommand(const LinkCommand&) = delete;
    LinkCommand& operator=(const LinkCommand&) = delete;
    bool mayRun() const { return owner_; }

private:
    bool& running_;
    bool owner_;
};

}  // namespace

// Master or Reset, chosen by the button's label.
void spoolwaveFrm::WxButton5Click2(wxCommandEvent&) {
    const LinkCommand command(m_linkCommandRunning);
    if (!command.mayRun())
        return;
    if (WxButton5->GetLabelText() != "Master") {
        delete m_server;  // closes every link and withdraws the service
        m_server = nullptr;
        SetDeckBackground(ModeColour());
        WxButton5->SetLabel("Master");
        MasterText->SetLabel("");
        return;
    }
    if (m_client != nullptr || m_sessionArmed)
        return;
    // A master that answers already runs: stay a plain deck, silently.
    if (MyClient probe; probe.Connect(kLinkHost, kLinkService, kLinkTopic))
        return;
    auto server = std::make_unique<MyServer>();
    if (!server->Create(kLinkService)) {
        linkMessageBox()("Could not create master deck", "Message", wxOK | wxCENTRE);
        return;
    }
    m_server = server.release();
    m_syncRole = false;
    MasterText->SetLabel("Master");
    SetDeckBackground(kMasterColour);
    WxButton5->SetLabel("Reset");
}

// Sync (link and arm) or cancel the link, chosen by whether a link is held.
void spoolwaveFrm::WxButton4Click(wxCommandEvent&) {
    const LinkCommand command(m_linkCommandRunning);
    if (!command.mayRun())
        return;
    if (m_client != nullptr) {
        // Taken out of the deck first: the heartbeat may run while the master answers.
        const std::unique_ptr<MyClient> client(m_client);
        m_client = nullptr;
        m_syncRole = false;
        WxButton4->SetLabel("Sync");
        audio::disarmStart(channel);  // a start armed by the master's word and not yet begun
        if (client->m_connection != nullptr)
            client->m_connection->StopAdvise(kLinkItem);  // fails harmlessly if the master has gone
        return;
    }
    if (m_sessionArmed) {
        m_syncRole = false;
        DisarmForSession();
        return;
    }
    // The local link has priority; with no master on this machine, a deck
    // in the network session arms for the session's bar.
    if (!LinkToLocalMaster() && m_network != nullptr)
        ArmForSession();
    if (m_client != nullptr || m_sessionArmed)
        m_syncRole = true;
}

bool spoolwaveFrm::LinkToLocalMaster() {
    // Held here until armed, so that nothing run meanwhile can reach a half-made link.
    auto client = std::make_unique<MyClient>([this] { PlayLoop(); },
                                             [this](const LoopStart& loopStart) { PlayLoopAt(loopStart); });
    if (!client->Connect(kLinkHost, kLinkService, kLinkTopic))
        return false;
    // A master that accepts the link but not its advise loop could never
    // signal: take the link down at once rather than keep a dead half-link.
    if (!client->m_connection->StartAdvise(kLinkItem))
        return true;
    // A master that tells no loop starts refuses this, and its signal starts
    // the deck at once, as it always did.
    if (client->m_connection != nullptr)
        client->m_connection->StartAdvise(kLoopStartItem);
    m_client = client.release();
    WxButton4->SetLabel("...");
    sync = 1;
    return true;
}

bool spoolwaveFrm::ArmRestoredSync(bool lastTry) {
    const LinkCommand command(m_linkCommandRunning);
    if (!command.mayRun())
        return false;
    // Armed, a master now, or the role cancelled by the performer's own Sync.
    if (m_client != nullptr || m_sessionArmed || m_server != nullptr || !m_syncRole)
        return true;
    if (LinkToLocalMaster() && m_client != nullptr)
        return true;
    if (lastTry && m_network != nullptr)
        ArmForSession();
    return lastTry;
}

}  // namespace spoolwave
