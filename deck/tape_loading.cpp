// Loading a tape: Open's file chooser, and the load that decodes the chosen
// file off the window's thread and then replaces the tape, as Open, a drop
// and the command line's file all do.
#include "spoolwaveFrm.h"

#include "sound_server.h"
#include "tape_load.h"
#include "tape_waveform.h"

namespace spoolwave {

void spoolwaveFrm::WxButton3Click(wxCommandEvent&) {
    if (WxOpenFileDialog1->ShowModal() != wxID_OK)
        return;
    OpenTape(WxOpenFileDialog1->GetPath(), WxOpenFileDialog1->GetFilename());
}

// The tape that plays is not touched until the new one is decoded: a slip of
// the hand on stage must not cost the performer the tape that is playing, and
// the keys act on it meanwhile.
// A load that runs is called off, not waited for: its thread may take tens of
// milliseconds to stop and free what it decoded.
void spoolwaveFrm::OpenTape(const wxString& path, const wxString& name) {
    if (m_tapeLoad != nullptr) {
        m_tapeLoad->callOff();
        m_calledOffLoads.push_back(std::move(m_tapeLoad));
    }
    const unsigned load = ++m_loadNumber;
    m_loadingPath = path;
    m_loadingName = name;
    m_loadShownPercent.reset();
    WxStatusBar1->showLoading(name, L"\u2026");
    m_tapeLoad = std::make_unique<audio::TapeLoad>(path.utf8_string(),
                                                   [this, load] { CallAfter(&spoolwaveFrm::TapeLoaded, load); });
}

void spoolwaveFrm::OpenTapeAndWait(const wxString& path, const wxString& name) {
    OpenTape(path, name);
    m_tapeLoad->wait();
    TapeLoaded(m_loadNumber);
}

// In steps of a few percent: each change repaints the status bar at once,
// about a millisecond of the window's thread.
void spoolwaveFrm::ShowLoadProgress() {
    std::erase_if(m_calledOffLoads, [](const std::unique_ptr<audio::TapeLoad>& load) { return load->ended(); });
    if (m_tapeLoad == nullptr)
        return;
    constexpr int kProgressStep = 5;
    std::optional<int> percent = m_tapeLoad->percent();
    if (percent)
        *percent -= *percent % kProgressStep;
    if (!percent || percent == m_loadShownPercent)
        return;
    m_loadShownPercent = percent;
    WxStatusBar1->showLoading(m_loadingName, wxString::Format(L"\u2026 %d %%", *percent));
}

// The loop flag follows the toggle as it stands now, at the end of the load.
void spoolwaveFrm::TapeLoaded(unsigned load) {
    if (load != m_loadNumber || m_tapeLoad == nullptr)
        return;
    const std::unique_ptr<audio::TapeLoad> finished = std::move(m_tapeLoad);
    const DWORD flags = WxToggleButton1->GetValue() ? 0 : BASS_SAMPLE_LOOP;
    const HSAMPLE loaded = finished->takeSample(flags);
    const HCHANNEL loadedChannel = loaded != 0 ? BASS_SampleGetChannel(loaded, 0) : 0;
    if (loadedChannel == 0) {
        BASS_SampleFree(loaded);
        WxStatusBar1->endLoading();
        // Without a sound server the status already says why nothing plays.
        CheckSoundServer();
        if (audio::soundServer() == audio::SoundServer::Up)
            WxStatusBar1->showPassingNotice("Cannot load ", m_loadingName);
        return;
    }

    const bool wasPlaying = BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING;
    BASS_ChannelPause(channel);
    BASS_SampleFree(sam);
    sam = loaded;
    channel = loadedChannel;
    sfilename = m_loadingPath;
    WxStatusBar1->showTapeName(m_loadingName);
    if (wasPlaying) {
        BASS_ChannelPlay(channel, 0);
        WxStatusBar1->showTransport("Playing");
    }
    // A muted deck's slider stands at 0 while `vol` keeps the level its
    // unmute brings back: the new tape is muted too, and that level stays.
    // (The mute mark outlives a slider moved up again, which unmutes.)
    const bool muted = check_vol != 0 && WxSlider1->GetValue() == 0;
    if (!muted)
        vol = static_cast<float>(WxSlider1->GetValue());
    BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, muted ? 0.0f : vol / 100);
    pan = static_cast<float>(PanSlider->GetValue());
    BASS_ChannelSetAttribute(channel, BASS_ATTRIB_PAN, pan / 100);
    m_waveform->show(finished->overview());
}

}  // namespace spoolwave
