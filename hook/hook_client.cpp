#include "hook/hook_client.h"

#include "hook/hook_requests.h"
#include "platform/file_io.h"

// The client's process-wide state; one instance.
struct HOOK_CLIENT_STATE {
    LONG volatile initialised;  // once-only flag: set by the last step of a successful init
    LONG volatile initialising; // 1 while one thread runs the initialisation; others wait
    LONG volatile deviceOpen;   // 1 once hEhookDevice is open; the handle never changes after
    BOOL pairLockReady;         // pairLock exists; changed only by the initialising thread
    CRITICAL_SECTION pairLock;  // each callback with its context: replaced and read as one
    HANDLE hEhookDevice;        // "EHK1:", stays open for the life of the process
    HANDLE hRxNotifyEvent;      // registered with the driver together with the next one
    HANDLE hTxCompleteEvent;
    HANDLE hMonitorThread;
    DWORD monitorThreadId;
};

JABRA_HAL_OPS g_hookOps = {};

static HOOK_CLIENT_STATE g_hookClient = {0,       0,       0,       FALSE, {}, INVALID_HANDLE_VALUE,
                                         nullptr, nullptr, nullptr, 0};

static const WCHAR EHOOK_DEVICE_NAME[] = L"EHK1:";

// ---- default callbacks ------------------------------------------------------------------------

static int DefaultRxCallback(DWORD_PTR, BYTE) {
    return 0;
}

static int DefaultTxCallback(DWORD_PTR, BYTE, DWORD) {
    return 0;
}

// ---- helpers ------------------------------------------------------------------------------------

// Reads a flag that another thread sets: exchanging 0 for 0 returns it with the barrier of an
// interlocked call.
static LONG ReadFlag(LONG volatile* flag) {
    return InterlockedCompareExchange(flag, 0, 0);
}

static BOOL IsSendableCode(BYTE code) {
    return code == HOOK_CODE_SEMICOLON || code == HOOK_CODE_BRACKET || code == HOOK_CODE_N;
}

static BOOL IsReceivableCode(BYTE code) {
    return code == HOOK_CODE_SEMICOLON || code == HOOK_CODE_BRACKET;
}

static void CloseNotifyEvents() {
    if (g_hookClient.hRxNotifyEvent != nullptr) {
        CloseHandle(g_hookClient.hRxNotifyEvent);
        g_hookClient.hRxNotifyEvent = nullptr;
    }
    if (g_hookClient.hTxCompleteEvent != nullptr) {
        CloseHandle(g_hookClient.hTxCompleteEvent);
        g_hookClient.hTxCompleteEvent = nullptr;
    }
}

// ---- initialisation -----------------------------------------------------------------------------

// Runs while this thread holds the initialisation gate.
static JABRA_HAL_OPS* InitialiseClient() {
    if (ReadFlag(&g_hookClient.initialised) != 0) {
        return &g_hookOps; // another thread finished while this one waited at the gate
    }
    if (!g_hookClient.pairLockReady) {
        InitializeCriticalSection(&g_hookClient.pairLock);
        g_hookClient.pairLockReady = TRUE;
    }
    g_hookOps = {};

    g_hookClient.hRxNotifyEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (g_hookClient.hRxNotifyEvent == nullptr) {
        NKDbgPrintfW(L" drvEhookJabraHalInit: Failed to open RX notify event\r\n");
        return nullptr;
    }
    g_hookClient.hTxCompleteEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (g_hookClient.hTxCompleteEvent == nullptr) {
        NKDbgPrintfW(L" drvEhookJabraHalInit: Failed to open TX complete notify event\r\n");
        CloseNotifyEvents();
        return nullptr;
    }

    // A device opened by an earlier, failed attempt is used again rather than opened twice.
    if (ReadFlag(&g_hookClient.deviceOpen) == 0) {
        const HANDLE device = CreateFileW(EHOOK_DEVICE_NAME, 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        if (device == INVALID_HANDLE_VALUE) {
            CloseNotifyEvents();
            return nullptr;
        }
        g_hookClient.hEhookDevice = device;
        InterlockedExchange(&g_hookClient.deviceOpen, 1);
    }

    EHOOK_EVENTS events = {HandleToULong(g_hookClient.hRxNotifyEvent),
                           HandleToULong(g_hookClient.hTxCompleteEvent)};
    if (!DeviceIoControl(g_hookClient.hEhookDevice, EHOOK_REGISTER_EVENTS, &events, sizeof(events),
                         nullptr, 0, nullptr, nullptr)) {
        CloseNotifyEvents();
        return nullptr;
    }

    // Complete before the monitor exists, so that it never finds an empty entry.
    g_hookOps.SendCode = jabraHalSendCode;
    g_hookOps.SetCallback = jabraHalSetCallback;
    g_hookOps.RxCallback = DefaultRxCallback;
    g_hookOps.RxContext = 0;
    g_hookOps.TxCallback = DefaultTxCallback;
    g_hookOps.TxContext = 0;

    g_hookClient.hMonitorThread =
        CreateThread(nullptr, 0, drvMonitor, nullptr, 0, &g_hookClient.monitorThreadId);
    if (g_hookClient.hMonitorThread == nullptr) {
        g_hookOps = {};
        CloseNotifyEvents();
        return nullptr;
    }

    InterlockedExchange(&g_hookClient.initialised, 1);
    return &g_hookOps;
}

JABRA_HAL_OPS* drvEhookJabraHalInit() {
    if (ReadFlag(&g_hookClient.initialised) != 0) {
        return &g_hookOps;
    }
    // Two threads initialising at once would open the device twice and start two monitors; the
    // second one waits here for the first. The steps never block, so the wait is short.
    while (InterlockedCompareExchange(&g_hookClient.initialising, 1, 0) != 0) {
        Sleep(0);
    }
    JABRA_HAL_OPS* const table = InitialiseClient();
    InterlockedExchange(&g_hookClient.initialising, 0);
    return table;
}

// ---- the monitor thread -------------------------------------------------------------------------

static void ServeReceive() {
    BYTE code = 0;
    // A code that could not be read is not reported: its byte would be whatever was left here.
    if (!DeviceIoControl(g_hookClient.hEhookDevice, EHOOK_GET_RX_CODE, nullptr, 0, &code,
                         sizeof(code), nullptr, nullptr)) {
        return;
    }
    if (!IsReceivableCode(code)) {
        NKDbgPrintfW(L"drvMonitor:receive invalid code 0x%x!\r\n", static_cast<unsigned>(code));
        return;
    }
    NKDbgPrintfW(L"drvMonitor:receive code 0x%x!\r\n", static_cast<unsigned>(code));
    EnterCriticalSection(&g_hookClient.pairLock);
    const JABRA_HAL_RX_CALLBACK callback = g_hookOps.RxCallback;
    const DWORD_PTR context = g_hookOps.RxContext;
    LeaveCriticalSection(&g_hookClient.pairLock);
    callback(context, code);
}

static void ServeTransmitComplete() {
    EHOOK_TX_STATUS status = {};
    // Likewise, a record that could not be read is not handed on.
    if (!DeviceIoControl(g_hookClient.hEhookDevice, EHOOK_GET_TX_STATUS, nullptr, 0, &status,
                         sizeof(status), nullptr, nullptr)) {
        return;
    }
    EnterCriticalSection(&g_hookClient.pairLock);
    const JABRA_HAL_TX_CALLBACK callback = g_hookOps.TxCallback;
    const DWORD_PTR context = g_hookOps.TxContext;
    LeaveCriticalSection(&g_hookClient.pairLock);
    callback(context, status.byte, status.word);
}

DWORD WINAPI drvMonitor(LPVOID) {
    // The receive event comes first, so it is served first when both are signalled; the other
    // signal stays for the next wait.
    const HANDLE waitList[2] = {g_hookClient.hRxNotifyEvent, g_hookClient.hTxCompleteEvent};
    for (;;) {
        switch (WaitForMultipleObjects(2, waitList, FALSE, INFINITE)) {
        case WAIT_OBJECT_0:
            ServeReceive();
            break;
        case WAIT_OBJECT_0 + 1:
            ServeTransmitComplete();
            break;
        default:
            return 0;
        }
    }
}

// ---- operations ---------------------------------------------------------------------------------

int jabraHalSendCode(JABRA_HAL_OPS*, int code) {
    BYTE byte = LOBYTE(static_cast<DWORD>(code));
    if (!IsSendableCode(byte)) {
        return 0;
    }
    // The flag stands for "hEhookDevice is not the invalid value" and makes the handle safe to
    // read from any thread.
    if (ReadFlag(&g_hookClient.deviceOpen) == 0) {
        return 0;
    }
    NKDbgPrintfW(L"+++++jabraHalSendCode 0x%x +++++\r\n", static_cast<unsigned>(byte));
    return DeviceIoControl(g_hookClient.hEhookDevice, EHOOK_SEND_CODE, &byte, sizeof(byte), nullptr,
                           0, nullptr, nullptr)
               ? 1
               : 0;
}

int jabraHalSetCallback(JABRA_HAL_OPS* table, int type, JABRA_HAL_CALLBACK callback,
                        DWORD_PTR context) {
    if (type != JABRA_HAL_CALLBACK_RX && type != JABRA_HAL_CALLBACK_TX) {
        return 0;
    }
    // Only the process's table is served, and only once initialised: the pair lock exists then,
    // and a callback set earlier would be wiped by the initialisation anyway.
    if (table != &g_hookOps || ReadFlag(&g_hookClient.initialised) == 0) {
        return 0;
    }
    EnterCriticalSection(&g_hookClient.pairLock);
    // A null callback would crash the monitor; it selects the default one instead.
    if (type == JABRA_HAL_CALLBACK_RX) {
        g_hookOps.RxCallback = callback != nullptr
                                   ? reinterpret_cast<JABRA_HAL_RX_CALLBACK>(callback)
                                   : DefaultRxCallback;
        g_hookOps.RxContext = context;
    } else {
        g_hookOps.TxCallback = callback != nullptr
                                   ? reinterpret_cast<JABRA_HAL_TX_CALLBACK>(callback)
                                   : DefaultTxCallback;
        g_hookOps.TxContext = context;
    }
    LeaveCriticalSection(&g_hookClient.pairLock);
    return 1;
}

// ---- test support -------------------------------------------------------------------------------

void HookClientResetForTest() {
    if (g_hookClient.hMonitorThread != nullptr) {
        // The monitor's last turn below must not call a test's callback whose context is gone.
        EnterCriticalSection(&g_hookClient.pairLock);
        g_hookOps.RxCallback = DefaultRxCallback;
        g_hookOps.RxContext = 0;
        g_hookOps.TxCallback = DefaultTxCallback;
        g_hookOps.TxContext = 0;
        LeaveCriticalSection(&g_hookClient.pairLock);
        // With the receive event closed the monitor's next wait fails and it ends; the transmit
        // event ends the wait it may be in now. The fields are left alone until it has ended,
        // since it reads them as it starts.
        CloseHandle(g_hookClient.hRxNotifyEvent);
        SetEvent(g_hookClient.hTxCompleteEvent);
        WaitForSingleObject(g_hookClient.hMonitorThread, INFINITE);
        CloseHandle(g_hookClient.hMonitorThread);
        g_hookClient.hRxNotifyEvent = nullptr;
    }
    CloseNotifyEvents();
    if (ReadFlag(&g_hookClient.deviceOpen) != 0) {
        CloseHandle(g_hookClient.hEhookDevice);
    }
    if (g_hookClient.pairLockReady) {
        DeleteCriticalSection(&g_hookClient.pairLock);
    }
    g_hookOps = {};
    g_hookClient = {0, 0, 0, FALSE, {}, INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr, 0};
}
