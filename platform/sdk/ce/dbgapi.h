// CE 5.0's debug output, as dbgapi.h declares it.
#pragma once

// dbgapi.h
extern "C" void WINAPIV NKDbgPrintfW(LPCWSTR lpszFmt, ...);
