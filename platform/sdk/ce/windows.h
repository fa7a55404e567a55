// The SDK check's <windows.h>: the Windows SDK's headers with CE 5.0's own forms in place of the
// desktop's where the two differ. Included only by tools/sdk-check.sh's compiles, never by the
// program's build.
#pragma once

// CE is Unicode only: the SDK's generic names are the wide ones.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif

// CE's dialog procedure returns BOOL where the desktop's returns INT_PTR: the SDK's type is kept
// under another name, and CE's is declared in ce/winuser.h.
#define DLGPROC SDK_DESKTOP_DLGPROC
#include <windows.h>

// These need <windows.h> first.
#include <commctrl.h>
#include <mmsystem.h>
#undef DLGPROC

#include "ce/commctrl.h"
#include "ce/dbgapi.h"
#include "ce/pkfuncs.h"
#include "ce/winbase.h"
#include "ce/winuser.h"
