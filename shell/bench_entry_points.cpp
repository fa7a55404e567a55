#include "shell/bench_entry_points.h"

#include "hook/hook_client.h"

static BOOL BenchHookInit() {
    return drvEhookJabraHalInit() != nullptr ? TRUE : FALSE;
}

static int BenchHookSend(int code) {
    // Before a successful initialisation the table's entry is still empty: the operation itself
    // is called then, and sends nothing.
    if (g_hookOps.SendCode != nullptr) {
        return g_hookOps.SendCode(&g_hookOps, code);
    }
    return jabraHalSendCode(&g_hookOps, code);
}

const BENCH_ENTRY_POINTS g_benchEntryPoints = {BenchHookInit, BenchHookSend};
