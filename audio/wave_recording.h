// "Record Wave": five seconds of audio into "wavrec.wav".
#pragma once

#include "platform/kernel.h"

DWORD RecordWave();
