// The program's calls that the bench may make besides its entry point: the hook-switch client,
// which no menu command reaches. The program hands the platform its table when it starts
// (AppMain); the simulator's `hook init` and `hook send` lines call through it, so that the
// simulator stands on the platform and knows no feature of the program.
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

// Keeps a copy of `*entryPoints` until the platform is reset; a later call replaces it and null
// forgets it.
void RegisterBenchEntryPoints(const BENCH_ENTRY_POINTS* entryPoints);
