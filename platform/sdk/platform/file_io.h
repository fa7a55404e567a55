// The SDK check's form of platform/file_io.h: the same names from the Windows SDK's headers and
// CE's.
#pragma once

#include "ce/windows.h"
