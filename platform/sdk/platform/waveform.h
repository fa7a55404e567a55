// The SDK check's form of platform/waveform.h: the waveform-audio service from the Windows SDK's
// <mmsystem.h>.
#pragma once

#include "ce/windows.h"
