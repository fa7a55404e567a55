// The SDK check's form of platform/ddraw.h: DirectDraw from the Windows SDK's <ddraw.h>.
#pragma once

#include "ce/windows.h"
#include <ddraw.h>
