// The program's entry, called by the process start-up with the module's instance.
#pragma once

#include "platform/win_types.h"

int AppMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showCommand);
