#include "link_commands.h"

#include <wx/msgdlg.h>

#include <memory>

#include "deck_colours.h"
#include "spoolwaveFrm.h"
#include "sync_link.h"

namespace spoolwave {

LinkMessageBox& linkMessageBox() {
    static LinkMessageBox show = [](const wxString& text, const wxString& caption, long style) {
        wxMessageBox(text, caption, style, nullptr);
    };
    return show;
}

// Master or Reset, chosen by the button's label.
void spoolwaveFrm::WxButton5Click2(wxCommandEvent&) {
    if (WxButton5->GetLabelText() != "Master") {
        delete m_server;  // closes every link and withdraws the service
        m_server = nullptr;
        SetDeckBackground(ModeColour());
        WxButton5->SetLabel("Master");
        MasterText->SetLabel("");
        return;
    }
    if (m_client != nullptr)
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
    MasterText->SetLabel("Master");
    SetDeckBackground(kMasterColour);
    WxButton5->SetLabel("Reset");
}

// Sync (link and arm) or cancel the link, chosen by whether a link is held.
void spoolwaveFrm::WxButton4Click(wxCommandEvent&) {
    if (m_client != nullptr) {
        if (m_client->m_connection != nullptr)
            m_client->m_connection->StopAdvise(kLinkItem);  // fails harmlessly if the master has gone
        delete m_client;
        m_client = nullptr;
        WxButton4->SetLabel("Sync");
        return;
    }
    auto client = std::make_unique<MyClient>([this] { PlayLoop(); });
    if (!client->Connect(kLinkHost, kLinkService, kLinkTopic))
        return;
    // A master that accepts the link but not its advise loop could never
    // signal: take the link down at once rather than leave a dead half-link.
    if (!client->m_connection->StartAdvise(kLinkItem))
        return;
    m_client = client.release();
    WxButton4->SetLabel("...");
    sync = 1;
}

}  // namespace spoolwave
