// The calls of the program that the bench may make besides AppMain: the hook-switch client's,
// which no menu command reaches. The simulator hands them to the platform before the program
// starts (simulator/main.cpp), so that its `hook init` and `hook send` lines reach the client
// without the simulator knowing any feature of the program. Plain calls of the program's own:
// nothing here is a name of the phone's platform.
#pragma once

#include "platform/win_types.h"

// TRUE when the hook-switch client's initialisation gave its operations table.
using BENCH_HOOK_INIT = BOOL (*)();
// Sends `code` through the client's operations table; what the table's SendCode returned.
using BENCH_HOOK_SEND = int (*)(int code);

struct BENCH_ENTRY_POINTS {
    BENCH_HOOK_INIT HookInit;
    BENCH_HOOK_SEND HookSend;
};

// A program without a hook-switch client leaves both null.
extern const BENCH_ENTRY_POINTS g_benchEntryPoints;
