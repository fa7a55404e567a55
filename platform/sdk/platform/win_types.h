// The SDK check's form of platform/win_types.h: the basic types, handles and results from the
// Windows SDK's headers.
#pragma once

#include "ce/windows.h"
