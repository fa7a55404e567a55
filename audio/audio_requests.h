// The audio driver "WAV1:"'s request codes. Each request carries one bare little-endian value:
// as input for a set, as output for a get.
#pragma once

#include "platform/file_io.h"

// The sound device type with a running number, not the usual step of four: the low two bits
// are no transfer method here.
inline constexpr DWORD AUDIO_IOCTL_BASE = 0x1D0000;
inline constexpr DWORD AUDIO_SET_WAVEIN_ROUTE = AUDIO_IOCTL_BASE + 0x0D;
inline constexpr DWORD AUDIO_SET_WAVEIN_VOLUME = AUDIO_IOCTL_BASE + 0x0E;
inline constexpr DWORD AUDIO_GET_WAVEIN_VOLUME = AUDIO_IOCTL_BASE + 0x0F;
inline constexpr DWORD AUDIO_SET_PARAM_10 = AUDIO_IOCTL_BASE + 0x10;
inline constexpr DWORD AUDIO_GET_PARAM_11 = AUDIO_IOCTL_BASE + 0x11;
inline constexpr DWORD AUDIO_SET_WAVEOUT_ROUTE = AUDIO_IOCTL_BASE + 0x12;
inline constexpr DWORD AUDIO_SET_WAVEOUT_VOLUME = AUDIO_IOCTL_BASE + 0x13;
inline constexpr DWORD AUDIO_GET_WAVEOUT_VOLUME = AUDIO_IOCTL_BASE + 0x16;
inline constexpr DWORD AUDIO_SET_PARAM_17 = AUDIO_IOCTL_BASE + 0x17;
inline constexpr DWORD AUDIO_GET_PARAM_18 = AUDIO_IOCTL_BASE + 0x18;
inline constexpr DWORD AUDIO_SET_ANALOG_LOOPBACK = AUDIO_IOCTL_BASE + 0x19;
