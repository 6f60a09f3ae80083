// The audio layer's functions: each checks its handle, then acts through the
// channels' caller side (channel_control.h), which hands commands to the mixer.
#include "bass_api.h"

#include <algorithm>
#include <cmath>

#include "engine.h"
#include "tape_loader.h"

using namespace spoolwave::audio;

namespace {

constexpr int kDefaultPeriodMs = 10;
constexpr int kDefaultBufferMs = 40;

struct Config {
    int bufferMs = kDefaultBufferMs;
    int periodMs = kDefaultPeriodMs;
};

// Settings outlive the lack of an engine: values set before BASS_Init wait here and are handed to
// Engine::start.
Config config;

} // namespace

BOOL BASS_Init(int device, DWORD freq, DWORD, void*, void*) {
    // Only one engine at a time: a second call fails while one is set. Device 1 is accepted as the
    // same output as -1.
    if (engine() != nullptr || (device != -1 && device != 1) || freq < 8000 || freq > 192000)
        return 0;
    // The engine becomes visible to the other functions only after it has started, so a failed
    // start leaves none set and a later call can try again.
    std::unique_ptr<Engine> fresh = Engine::start(static_cast<int>(freq), config.bufferMs, config.periodMs);
    if (fresh == nullptr)
        return 0;
    setEngine(std::move(fresh));
    return 1;
}

BOOL BASS_SetVolume(float volume) {
    Engine* e = liveEngine();
    // The finite test must come before the clamp: a NaN compares false with both bounds, so
    // std::clamp would pass it through.
    if (e == nullptr || !std::isfinite(volume))
        return 0;
    return e->channels().setMaster(std::clamp(volume, 0.0f, 1.0f));
}

DWORD BASS_GetConfig(DWORD option) {
    Engine* e = liveEngine();
    switch (option) {
    case BASS_CONFIG_BUFFER:
        return static_cast<DWORD>(config.bufferMs);
    case BASS_CONFIG_UPDATEPERIOD:
        // With an engine the period is the output's own, which may differ from the configured one;
        // the buffer case above answers the configured value either way.
        return static_cast<DWORD>(e != nullptr ? e->output().periodMs() : config.periodMs);
    default:
        return ~DWORD{0};
    }
}

BOOL BASS_SetConfig(DWORD option, DWORD value) {
    Engine* e = liveEngine();
    switch (option) {
    case BASS_CONFIG_BUFFER:
        if (value < 1 || value > 5000)
            return 0;
        config.bufferMs = static_cast<int>(value);
        return e == nullptr || e->setBuffer(config.bufferMs);
    case BASS_CONFIG_UPDATEPERIOD:
        // The period is given only to Engine::start, so it cannot change once an engine runs.
        // DWORD is unsigned, so a negative argument arrives as a huge value and fails the upper
        // bound.
        if (value < 1 || value > 100 || e != nullptr)
            return 0;
        config.periodMs = static_cast<int>(value);
        return 1;
    default:
        return 0;
    }
}

BOOL BASS_GetInfo(BASS_INFO* info) {
    Engine* e = liveEngine();
    if (e == nullptr || info == nullptr)
        return 0;
    const StreamTiming& timing = e->mixer().timing();
    // Latency is how far ahead of now the mixer's current frame will be heard. If that is at
    // 1,045,600,000 ns and now is 1,000,000,000 ns, the gap of 45,600,000 ns is reported as 45 ms.
    // Unknown timing or a moment already past gives 0.
    const std::int64_t aheadNs = timing.known() ? timing.heardNs(timing.mixed()) - e->output().nowNs() : 0;
    info->minbuf = static_cast<DWORD>(e->output().minimumBufferMs());
    info->latency = static_cast<DWORD>(std::max<std::int64_t>(0, aheadNs) / 1'000'000);
    info->freq = static_cast<DWORD>(e->rate());
    return 1;
}

HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD max, DWORD flags) {
    Engine* e = liveEngine();
    if (e == nullptr || mem || file == nullptr || offset != 0 || length != 0 || max < 1)
        return 0;
    // Asked before the file is loaded, so a full handle table costs no decoding.
    if (!e->handles().freeSlot())
        return 0;
    return e->addSample(loadTape(static_cast<const char*>(file), e->rate()), (flags & BASS_SAMPLE_LOOP) != 0);
}

BOOL BASS_SampleFree(HSAMPLE handle) {
    Engine* e = liveEngine();
    // An empty slot stands for both no engine and a bad handle, so one test covers both and e is
    // not dereferenced past it. The channel functions below use the same form.
    const auto slot = e != nullptr ? e->handles().sample(handle) : std::nullopt;
    if (!slot)
        return 0;
    e->release(*slot);
    return 1;
}

HCHANNEL BASS_SampleGetChannel(HSAMPLE handle, BOOL onlynew) {
    Engine* e = liveEngine();
    if (e == nullptr)
        return 0;
    const auto slot = e->handles().sample(handle);
    if (!slot)
        return 0;
    HandleTable::Slot& s = e->handles()[*slot];
    // The mark is kept in the table's slot, so it outlasts this call: with onlynew set a second
    // request fails, while without it the same channel handle is given again.
    if (onlynew && s.channelTaken)
        return 0;
    s.channelTaken = true;
    return e->handles().channelHandle(*slot);
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
    Engine* e = liveEngine();
    const auto slot = e != nullptr ? e->handles().channel(handle) : std::nullopt;
    return slot && e->channels().play(*slot, restart != 0);
}

BOOL BASS_ChannelPause(DWORD handle) {
    Engine* e = liveEngine();
    const auto slot = e != nullptr ? e->handles().channel(handle) : std::nullopt;
    return slot && e->channels().pause(*slot);
}

DWORD BASS_ChannelIsActive(DWORD handle) {
    Engine* e = liveEngine();
    const auto slot = e != nullptr ? e->handles().channel(handle) : std::nullopt;
    // A bad handle and a stopped channel get the same answer here, so callers cannot use this call
    // to test a handle.
    if (!slot)
        return BASS_ACTIVE_STOPPED;
    switch (e->channels().state(*slot)) {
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
    Engine* e = liveEngine();
    const auto slot = e != nullptr ? e->handles().channel(handle) : std::nullopt;
    if (!slot)
        return ~DWORD{0};
    // mask chooses what changes and flags gives the new value: flags 4 with mask 4 turns looping
    // on, flags 0 with mask 4 turns it off, and mask 0 changes nothing and only reads the flag
    // back.
    if ((mask & BASS_SAMPLE_LOOP) != 0 && !e->channels().setLoop(*slot, (flags & BASS_SAMPLE_LOOP) != 0))
        return ~DWORD{0};
    return e->channels().loop(*slot) ? BASS_SAMPLE_LOOP : 0;
}

BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value) {
    Engine* e = liveEngine();
    const auto slot = e != nullptr ? e->handles().channel(handle) : std::nullopt;
    if (!slot || !std::isfinite(value))
        return 0;
    switch (attrib) {
    case BASS_ATTRIB_VOL:
        return e->channels().setVolume(*slot, std::clamp(value, 0.0f, 1.0f));
    case BASS_ATTRIB_PAN:
        return e->channels().setPan(*slot, std::clamp(value, -1.0f, 1.0f));
    default:
        return 0;
    }
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
    Engine* e = liveEngine();
    const auto slot = e != nullptr ? e->handles().channel(handle) : std::nullopt;
    if (!slot || mode != BASS_POS_BYTE)
        return 0;
    const Tape& tape = *e->handles()[*slot].tape;
    // Integer division rounds down to a whole frame: at 4 bytes a frame, byte 4099 becomes frame
    // 1024. The limit is applied while the value is still unsigned, so a huge pos lands on the
    // tape's end instead of turning negative in the cast.
    const QWORD frame = std::min<QWORD>(pos / static_cast<QWORD>(tape.bytesPerFrame()), static_cast<QWORD>(tape.frames()));
    return e->channels().setPosition(*slot, static_cast<std::int64_t>(frame));
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
    Engine* e = liveEngine();
    const auto slot = e != nullptr ? e->handles().channel(handle) : std::nullopt;
    if (!slot || mode != BASS_POS_BYTE)
        return BASS_FAILED_POSITION;
    const Tape& tape = *e->handles()[*slot].tape;
    // The answer is a multiple of the frame size, so a seek to byte 4099 at 4 bytes a frame reads
    // back as 4096.
    return static_cast<QWORD>(e->channels().position(*slot) * tape.bytesPerFrame());
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode) {
    Engine* e = liveEngine();
    const auto slot = e != nullptr ? e->handles().sampleOrChannel(handle) : std::nullopt;
    if (!slot || mode != BASS_POS_BYTE)
        return BASS_FAILED_POSITION;
    return static_cast<QWORD>(e->handles()[*slot].tape->bytes());
}
