// The audio driver "WAV1:": routes, volumes and the analog loopback.
//
// Every request operation returns 0 when the driver accepted the request and 1 when it did
// not, or when the driver is not open (then the driver sees nothing). No request writes a log
// line.
#pragma once

#include "platform/user.h"

// The one handle of the driver for the whole process: INVALID_HANDLE_VALUE until
// OpenAudioDriver succeeds, and again after CloseAudioDriver.
extern HANDLE g_hAudioDriver;

// Opens "WAV1:" for device control only, shared for reading and writing. 0 on success, 1 when
// the open failed. Start-up calls it once; a call while the driver is open keeps that handle.
int OpenAudioDriver();
// Closes the driver if it is open; later requests report 1. Returns 0.
int CloseAudioDriver();

// The audio input's routes.
inline constexpr int WAVEIN_ROUTE_HANDSET = 0;
inline constexpr int WAVEIN_ROUTE_HEADSET = 1;
inline constexpr int WAVEIN_ROUTE_MICROPHONE = 2;
// The audio output's routes.
inline constexpr int WAVEOUT_ROUTE_HANDSET = 0;
inline constexpr int WAVEOUT_ROUTE_HEADSET = 1;
inline constexpr int WAVEOUT_ROUTE_SPEAKER = 2;
inline constexpr int WAVEOUT_ROUTE_STEREO = 3;

// 32-bit values.
int SetWaveInRoute(int route);     // one of the WAVEIN_ROUTE_ values
int SetWaveOutRoute(int route);    // one of the WAVEOUT_ROUTE_ values
int SetAnalogLoopback(int on);     // 1 on, 0 off
int SetAudioParam10(int value);    // opaque; no command sends it
int SetAudioParam17(int value);    // opaque; no command sends it
int GetAudioParam11(DWORD* value); // opaque; a null pointer sends nothing and reports 1
int GetAudioParam18(DWORD* value); // opaque; a null pointer sends nothing and reports 1

// 16-bit values: a set sends the low 16 bits of `volume`; a get reads a signed value into
// *volume only when the driver answered, and with a null pointer still asks and drops it.
int SetWaveInVolume(int volume); // 0 to 70
int GetWaveInVolume(SHORT* volume);
int SetWaveOutVolume(int volume); // 0 to 127
int GetWaveOutVolume(SHORT* volume);
