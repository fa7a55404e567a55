// CE 5.0's kernel calls of the OEM adaptation layer that the program makes, as pkfuncs.h declares
// them.
#pragma once

// pkfuncs.h: function 15 of the HAL's device type, 0x101 (FILE_DEVICE_HAL).
#define IOCTL_HAL_REBOOT CTL_CODE(0x00000101, 15, METHOD_BUFFERED, FILE_ANY_ACCESS)

// pkfuncs.h
extern "C" BOOL KernelIoControl(DWORD dwIoControlCode, LPVOID lpInBuf, DWORD nInBufSize,
                                LPVOID lpOutBuf, DWORD nOutBufSize, LPDWORD lpBytesReturned);
// pkfuncs.h
extern "C" void SetCleanRebootFlag(void);
