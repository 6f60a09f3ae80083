// The audio layer's functions: each checks its handle, then acts through the
// channels' caller side (channel_control.h), which hands commands to the mixer.
#include "bass_api.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "channel_control.h"
#include "handles.h"
#include "mixer.h"
#include "pulse_output.h"
#include "tape_loader.h"

using namespace spoolwave::audio;

namespace {

// The buffer is the playback latency asked of the server; it keeps part of it
// in the stream and part in the device. Below this the test server underran
// under load (measured by bench/playback_soak).
constexpr int kMinimumBufferMs = 30;
constexpr int kDefaultPeriodMs = 10;
constexpr int kDefaultBufferMs = kDefaultPeriodMs + kMinimumBufferMs;

struct Engine {
    explicit Engine(int rate) : mixer(rate), output(mixer), channels(mixer) {}

    Mixer mixer;
    PulseOutput output;
    ChannelControl channels;
    HandleTable handles;

    // Frees the tapes whose release the callback has acknowledged (or that it
    // can no longer read because the server is gone).
    void collectReleased() {
        for (std::size_t i = 0; i < handles.size(); ++i) {
            HandleTable::Slot& slot = handles[i];
            if (slot.tape != nullptr && slot.releaseSeq != 0 &&
                (output.failed() || channels.released(i, slot.releaseSeq)))
                slot.tape.reset();
        }
    }
};

struct Config {
    int bufferMs = kDefaultBufferMs;
    int periodMs = kDefaultPeriodMs;
};

Config config;
std::unique_ptr<Engine> engine;

// The engine while it can play; with no server, or after it went away, none.
Engine* live() {
    if (engine == nullptr || engine->output.failed())
        return nullptr;
    return engine.get();
}

} // namespace

BOOL BASS_Init(int device, DWORD freq, DWORD, void*, void*) {
    if (engine != nullptr || (device != -1 && device != 1) || freq < 8000 || freq > 192000)
        return 0;
    auto fresh = std::make_unique<Engine>(static_cast<int>(freq));
    if (!fresh->output.start(config.bufferMs, config.periodMs))
        return 0;
    engine = std::move(fresh);
    return 1;
}

BOOL BASS_SetVolume(float volume) {
    Engine* e = live();
    if (e == nullptr || !std::isfinite(volume))
        return 0;
    return e->channels.setMaster(std::clamp(volume, 0.0f, 1.0f));
}

DWORD BASS_GetConfig(DWORD option) {
    Engine* e = live();
    switch (option) {
    case BASS_CONFIG_BUFFER:
        return static_cast<DWORD>(config.bufferMs);
    case BASS_CONFIG_UPDATEPERIOD:
        return static_cast<DWORD>(e != nullptr ? e->output.periodMs() : config.periodMs);
    default:
        return ~DWORD{0};
    }
}

BOOL BASS_SetConfig(DWORD option, DWORD value) {
    Engine* e = live();
    switch (option) {
    case BASS_CONFIG_BUFFER:
        if (value < 1 || value > 5000)
            return 0;
        config.bufferMs = static_cast<int>(value);
        return e == nullptr || e->output.setBuffer(config.bufferMs);
    case BASS_CONFIG_UPDATEPERIOD:
        if (value < 1 || value > 100 || e != nullptr)
            return 0;
        config.periodMs = static_cast<int>(value);
        return 1;
    default:
        return 0;
    }
}

BOOL BASS_GetInfo(BASS_INFO* info) {
    Engine* e = live();
    if (e == nullptr || info == nullptr)
        return 0;
    info->minbuf = static_cast<DWORD>(std::max(kMinimumBufferMs, e->output.periodMs()));
    info->latency = static_cast<DWORD>(e->output.latencyMs());
    info->freq = static_cast<DWORD>(e->mixer.rate());
    return 1;
}

HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD max, DWORD flags) {
    Engine* e = live();
    if (e == nullptr || mem || file == nullptr || offset != 0 || length != 0 || max < 1)
        return 0;
    e->collectReleased();
    const auto slot = e->handles.freeSlot();
    if (!slot)
        return 0;
    auto tape = loadTape(static_cast<const char*>(file), e->mixer.rate());
    if (tape == nullptr || !e->channels.attach(*slot, *tape, (flags & BASS_SAMPLE_LOOP) != 0))
        return 0;
    return e->handles.add(*slot, std::move(tape));
}

BOOL BASS_SampleFree(HSAMPLE handle) {
    if (engine == nullptr)
        return 0;
    const auto slot = engine->handles.sample(handle);
    if (!slot)
        return 0;
    HandleTable::Slot& s = engine->handles[*slot];
    const std::uint64_t seq = engine->output.failed() ? 0 : engine->channels.release(*slot);
    if (seq == 0)
        s.tape.reset();
    else
        s.releaseSeq = seq;
    engine->collectReleased();
    return 1;
}

HCHANNEL BASS_SampleGetChannel(HSAMPLE handle, BOOL onlynew) {
    Engine* e = live();
    if (e == nullptr)
        return 0;
    const auto slot = e->handles.sample(handle);
    if (!slot)
        return 0;
    HandleTable::Slot& s = e->handles[*slot];
    if (onlynew && s.channelTaken)
        return 0;
    s.channelTaken = true;
    return e->handles.channelHandle(*slot);
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
    Engine* e = live();
    const auto slot = e != nullptr ? e->handles.channel(handle) : std::nullopt;
    return slot && e->channels.play(*slot, restart != 0);
}

BOOL BASS_ChannelPause(DWORD handle) {
    Engine* e = live();
    const auto slot = e != nullptr ? e->handles.channel(handle) : std::nullopt;
    return slot && e->channels.pause(*slot);
}

DWORD BASS_ChannelIsActive(DWORD handle) {
    Engine* e = live();
    const auto slot = e != nullptr ? e->handles.channel(handle) : std::nullopt;
    if (!slot)
        return BASS_ACTIVE_STOPPED;
    switch (e->channels.state(*slot)) {
    case ChannelState::Playing:
        return BASS_ACTIVE_PLAYING;
    case ChannelState::Paused:
        return BASS_ACTIVE_PAUSED;
    case ChannelState::Stopped:
        break;
    }
    return BASS_ACTIVE_STOPPED;
}

DWORD BASS_ChannelFlags(DWORD handle, DWORD flags, DWORD mask) {
    Engine* e = live();
    const auto slot = e != nullptr ? e->handles.channel(handle) : std::nullopt;
    if (!slot)
        return ~DWORD{0};
    if ((mask & BASS_SAMPLE_LOOP) != 0 && !e->channels.setLoop(*slot, (flags & BASS_SAMPLE_LOOP) != 0))
        return ~DWORD{0};
    return e->channels.loop(*slot) ? BASS_SAMPLE_LOOP : 0;
}

BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value) {
    Engine* e = live();
    const auto slot = e != nullptr ? e->handles.channel(handle) : std::nullopt;
    if (!slot || !std::isfinite(value))
        return 0;
    switch (attrib) {
    case BASS_ATTRIB_VOL:
        return e->channels.setVolume(*slot, std::clamp(value, 0.0f, 1.0f));
    case BASS_ATTRIB_PAN:
        return e->channels.setPan(*slot, std::clamp(value, -1.0f, 1.0f));
    default:
        return 0;
    }
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
    Engine* e = live();
    const auto slot = e != nullptr ? e->handles.channel(handle) : std::nullopt;
    if (!slot || mode != BASS_POS_BYTE)
        return 0;
    const Tape& tape = *e->handles[*slot].tape;
    const QWORD frame = std::min<QWORD>(pos / static_cast<QWORD>(tape.bytesPerFrame()), static_cast<QWORD>(tape.frames()));
    return e->channels.setPosition(*slot, static_cast<std::int64_t>(frame));
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
    Engine* e = live();
    const auto slot = e != nullptr ? e->handles.channel(handle) : std::nullopt;
    if (!slot || mode != BASS_POS_BYTE)
        return BASS_FAILED_POSITION;
    const Tape& tape = *e->handles[*slot].tape;
    return static_cast<QWORD>(e->channels.position(*slot) * tape.bytesPerFrame());
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode) {
    Engine* e = live();
    const auto slot = e != nullptr ? e->handles.sampleOrChannel(handle) : std::nullopt;
    if (!slot || mode != BASS_POS_BYTE)
        return BASS_FAILED_POSITION;
    return static_cast<QWORD>(e->handles[*slot].tape->bytes());
}
