// The deck's audio layer: one sample per tape, one playback channel per sample,
// mixed into a stereo 44.1 kHz stream on the default sound server.
//
// All functions are called from one thread (the deck's GUI thread). The mixer
// runs on the sound server's thread; nothing here blocks on it.
//
// Every operation on handle 0 or on a freed handle fails without effect.
#pragma once

#include <cstdint>

using DWORD = std::uint32_t;
using QWORD = std::uint64_t;
using BOOL = int;
using HSAMPLE = DWORD;
using HCHANNEL = DWORD;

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

// What the output stream really has, in milliseconds.
struct BASS_INFO {
    DWORD minbuf;  // smallest buffer that plays without underruns
    DWORD latency; // current playback delay
    DWORD freq;    // output rate, Hz
};

// device -1 is the default output. Fails within a second when no sound server answers.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* win, void* dsguid);
BOOL BASS_SetVolume(float volume);
DWORD BASS_GetConfig(DWORD option);
BOOL BASS_SetConfig(DWORD option, DWORD value);
BOOL BASS_GetInfo(BASS_INFO* info);

// file is a UTF-8 path when mem is false. Returns 0 on any failure.
HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD max, DWORD flags);
BOOL BASS_SampleFree(HSAMPLE handle);
HCHANNEL BASS_SampleGetChannel(HSAMPLE handle, BOOL onlynew);

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
BOOL BASS_ChannelPause(DWORD handle);
DWORD BASS_ChannelIsActive(DWORD handle);
DWORD BASS_ChannelFlags(DWORD handle, DWORD flags, DWORD mask);
BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value);
// Positions and lengths are bytes of the tape held in memory: interleaved
// 16-bit PCM at the output rate. Length accepts a sample or a channel handle.
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
