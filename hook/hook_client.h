// Client of the hook-switch driver "EHK1:": receives the hook codes a headset sends, sends codes
// to it and learns when a transmission has completed.
//
// A program calls drvEhookJabraHalInit once and gets the operations table g_hookOps. Through it it
// sends codes and sets two callbacks, which the monitor thread drvMonitor calls on itself: keep
// them short, no other notification is served meanwhile.
#pragma once

#include <cstddef>

#include "platform/kernel.h"

struct JABRA_HAL_OPS;

// Callback types for SetCallback.
inline constexpr int JABRA_HAL_CALLBACK_RX = 1;
inline constexpr int JABRA_HAL_CALLBACK_TX = 2;

// Called with the received hook code; the result is ignored.
using JABRA_HAL_RX_CALLBACK = int (*)(DWORD_PTR context, BYTE code);
// Called with the two fields of the transmit-complete record, the byte first; the result is
// ignored.
using JABRA_HAL_TX_CALLBACK = int (*)(DWORD_PTR context, BYTE byte, DWORD word);
// Either callback, cast to this type for SetCallback; null selects the default callback.
using JABRA_HAL_CALLBACK = void (*)();

// 1 when the code was handed to the driver, else 0. Only the low byte of `code` counts.
using JABRA_HAL_SEND_CODE = int (*)(JABRA_HAL_OPS* table, int code);
// 1 when `type` is JABRA_HAL_CALLBACK_RX or _TX and the pair was set, else 0.
using JABRA_HAL_SET_CALLBACK = int (*)(JABRA_HAL_OPS* table, int type, JABRA_HAL_CALLBACK callback,
                                       DWORD_PTR context);

// The operations table. Seven entries in this order; each is a word of the machine (32 bits on
// the phone, pointer-sized on the PC).
struct JABRA_HAL_OPS {
    DWORD_PTR reserved;                 // zero
    JABRA_HAL_SEND_CODE SendCode;       // jabraHalSendCode
    JABRA_HAL_SET_CALLBACK SetCallback; // jabraHalSetCallback
    JABRA_HAL_RX_CALLBACK RxCallback;   // read and written only under the client's pair lock
    DWORD_PTR RxContext;                //   together with RxCallback
    JABRA_HAL_TX_CALLBACK TxCallback;   // likewise
    DWORD_PTR TxContext;                //   together with TxCallback
};
static_assert(sizeof(JABRA_HAL_OPS) == 7 * sizeof(void*));
static_assert(offsetof(JABRA_HAL_OPS, reserved) == 0 * sizeof(void*));
static_assert(offsetof(JABRA_HAL_OPS, SendCode) == 1 * sizeof(void*));
static_assert(offsetof(JABRA_HAL_OPS, SetCallback) == 2 * sizeof(void*));
static_assert(offsetof(JABRA_HAL_OPS, RxCallback) == 3 * sizeof(void*));
static_assert(offsetof(JABRA_HAL_OPS, RxContext) == 4 * sizeof(void*));
static_assert(offsetof(JABRA_HAL_OPS, TxCallback) == 5 * sizeof(void*));
static_assert(offsetof(JABRA_HAL_OPS, TxContext) == 6 * sizeof(void*));

// The one table of the process.
extern JABRA_HAL_OPS g_hookOps;

// Opens the driver, registers the events and starts drvMonitor. Returns &g_hookOps, or null when
// a step failed (a later call tries again). After a success it returns &g_hookOps at once.
JABRA_HAL_OPS* drvEhookJabraHalInit();

// Entry 1 of the table; any thread.
int jabraHalSendCode(JABRA_HAL_OPS* table, int code);
// Entry 2 of the table; any platform thread, after a successful initialisation.
int jabraHalSetCallback(JABRA_HAL_OPS* table, int type, JABRA_HAL_CALLBACK callback,
                        DWORD_PTR context);

// The monitor thread: serves the driver's notifications until its wait fails.
DWORD WINAPI drvMonitor(LPVOID unused);

// TEST ONLY: brings the client back to its state at process start so that each test begins
// uninitialised. Restores the default callbacks, ends drvMonitor (its next wait fails), then
// closes the thread, the events and the device and deletes the pair lock. Call it on a platform
// thread, before the platform itself is reset, with no other thread using the client. The
// program never calls it: on the phone the client lives as long as the process.
void HookClientResetForTest();
