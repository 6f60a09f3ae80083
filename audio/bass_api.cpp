#include "bass_api.h"

// No output yet: every operation fails without effect, as with no sound server.
BOOL BASS_Init(int, DWORD, DWORD, void*, void*) { return 0; }
BOOL BASS_SetVolume(float) { return 0; }
DWORD BASS_GetConfig(DWORD) { return 0; }
BOOL BASS_SetConfig(DWORD, DWORD) { return 0; }
BOOL BASS_GetInfo(BASS_INFO*) { return 0; }
HSAMPLE BASS_SampleLoad(BOOL, const void*, QWORD, DWORD, DWORD, DWORD) { return 0; }
BOOL BASS_SampleFree(HSAMPLE) { return 0; }
HCHANNEL BASS_SampleGetChannel(HSAMPLE, BOOL) { return 0; }
BOOL BASS_ChannelPlay(DWORD, BOOL) { return 0; }
BOOL BASS_ChannelPause(DWORD) { return 0; }
DWORD BASS_ChannelIsActive(DWORD) { return BASS_ACTIVE_STOPPED; }
DWORD BASS_ChannelFlags(DWORD, DWORD, DWORD) { return ~DWORD{0}; }
BOOL BASS_ChannelSetAttribute(DWORD, DWORD, float) { return 0; }
BOOL BASS_ChannelSetPosition(DWORD, QWORD, DWORD) { return 0; }
QWORD BASS_ChannelGetPosition(DWORD, DWORD) { return BASS_FAILED_POSITION; }
QWORD BASS_ChannelGetLength(DWORD, DWORD) { return BASS_FAILED_POSITION; }
