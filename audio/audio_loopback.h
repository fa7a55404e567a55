// The digital audio loopback from the wave-in device to the wave-out device.
#pragma once

#include "platform/kernel.h"

DWORD StartAudioLoopback();
DWORD StopAudioLoopback();
