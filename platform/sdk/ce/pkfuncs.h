// CE 5.0's kernel calls of the OEM adaptation layer that the program makes, as pkfuncs.h declares
// them.
#pragma once

// pkfuncs.h
#define FILE_DEVICE_HAL 0x00000101
// pkfuncs.h
#define IOCTL_HAL_REBOOT CTL_CODE(FILE_DEVICE_HAL, 15, METHOD_BUFFERED, FILE_ANY_ACCESS)

// pkfuncs.h
extern "C" BOOL KernelIoControl(DWORD dwIoControlCode, LPVOID lpInBuf, DWORD nInBufSize,
                                LPVOID lpOutBuf, DWORD nOutBufSize, LPDWORD lpBytesReturned);
// pkfuncs.h
extern "C" void SetCleanRebootFlag(void);
