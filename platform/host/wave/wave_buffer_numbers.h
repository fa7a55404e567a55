// The platform's 32-bit numbers for the sample buffers' addresses, which a header's 4-byte data
// field holds on this 64-bit host (see WAVEHDR in platform/waveform.h). Numbers are never
// reused, and an address gets the same number each time; 0 is the null pointer.
#pragma once

#include "platform/waveform.h"

DWORD WaveBufferNumber(const void* address);
LPSTR WaveBufferAddress(DWORD number);
