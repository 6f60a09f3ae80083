// The deck's audio layer: one sample per tape, one playback channel per sample,
// mixed into a stereo 44.1 kHz stream on the default sound server.
//
// All functions are called from one thread (the deck's GUI thread). The mixer
// runs on the sound server's thread; nothing here blocks on it. Each call's
// effect is visible to the next call at once (after play the channel answers
// playing, after a seek the position answers its target); once the change has
// been heard, the answers follow the sound.
//
// Every operation on handle 0 or on a freed handle fails without effect. With
// no sound server (BASS_Init failed) every operation fails as on a bad handle.
// A server that goes away is waited for: meanwhile every operation acts as
// it would, nothing is heard and no tape moves on; once the server is back
// (the same kind, at the same rate) the tapes play on from where they stood.
#pragma once

#include "handle_types.h"

inline constexpr DWORD BASS_CONFIG_BUFFER = 0;
inline constexpr DWORD BASS_CONFIG_UPDATEPERIOD = 1;

inline constexpr DWORD BASS_ATTRIB_VOL = 2;
inline constexpr DWORD BASS_ATTRIB_PAN = 3;

inline constexpr DWORD BASS_SAMPLE_LOOP = 4;
inline constexpr DWORD BASS_POS_BYTE = 0;

inline constexpr DWORD BASS_ACTIVE_STOPPED = 0;
inline constexpr DWORD BASS_ACTIVE_PLAYING = 1;
inline constexpr DWORD BASS_ACTIVE_STALLED = 2;
inline constexpr DWORD BASS_ACTIVE_PAUSED = 3;

// Answered by position and length queries that fail.
inline constexpr QWORD BASS_FAILED_POSITION = ~QWORD{0};

// The output, in milliseconds.
struct BASS_INFO {
    DWORD minbuf;  // smallest buffer, beyond the update period, that plays without underruns
    DWORD latency; // current playback delay, as the stream reports it
    DWORD freq;    // output rate, Hz
};

// device -1 is the default output. Fails within a second, printing nothing,
// when no sound server answers.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* win, void* dsguid);
// Volume of the whole output, clamped to 0..1.
BOOL BASS_SetVolume(float volume);
// BASS_CONFIG_UPDATEPERIOD: how often the stream really asks for sound, ms.
// BASS_CONFIG_BUFFER: the playback latency asked of the server, ms; the update
// period plus BASS_INFO::minbuf plays without underruns.
DWORD BASS_GetConfig(DWORD option);
BOOL BASS_SetConfig(DWORD option, DWORD value);
BOOL BASS_GetInfo(BASS_INFO* info);

// Loads a whole file: mem FALSE, file a UTF-8 path, offset 0 and length 0
// (the whole file), max >= 1; flags BASS_SAMPLE_LOOP makes its channel loop.
// Returns 0, printing nothing, for a missing, empty, undecodable or hopelessly
// truncated file (and for mem TRUE or a part of a file, which are not offered).
HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD max, DWORD flags);
// The tape stops (smoothly, if audible) and is never read again.
BOOL BASS_SampleFree(HSAMPLE handle);
// The sample's one channel, the same handle each time; onlynew TRUE fails once
// it has been taken.
HCHANNEL BASS_SampleGetChannel(HSAMPLE handle, BOOL onlynew);

// A new channel is stopped at its beginning. restart TRUE plays from the
// beginning; FALSE resumes where the channel stands. A once pass that played
// to its end stops and stands at its beginning again, so FALSE as well as
// TRUE plays it from there (the performer asked for sound).
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
// Fails on a stopped channel; a paused one stays paused.
BOOL BASS_ChannelPause(DWORD handle);
DWORD BASS_ChannelIsActive(DWORD handle);
// Only BASS_SAMPLE_LOOP is a channel flag; a change applies to the current
// pass. Returns the channel's flags, or all bits set on failure.
DWORD BASS_ChannelFlags(DWORD handle, DWORD flags, DWORD mask);
// BASS_ATTRIB_VOL clamped to 0..1, BASS_ATTRIB_PAN to -1..1 (a balance on a
// stereo tape, a position on a mono one). A value that is not a number fails.
BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value);
// Positions and lengths are bytes of the tape held in memory: interleaved
// 16-bit PCM at the output rate. A position is rounded down to a frame; one at
// or past the end is the end. GetPosition answers the position being heard.
// Length accepts a sample or a channel handle.
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
