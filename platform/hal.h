// The HAL requests the program makes of the phone's kernel.
#pragma once

#include "platform/kernel.h"

// Asks the HAL to reboot the phone; no buffers.
inline constexpr DWORD IOCTL_HAL_REBOOT = 0x0101003C;

// The argument-less preparation before a reboot: the next start is a clean one.
void SetCleanRebootFlag();
BOOL KernelIoControl(DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer,
                     DWORD outBufferSize, LPDWORD bytesReturned);
